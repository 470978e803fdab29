/* The carried firmware image, read-only, for the whole run. */
    .section .rodata.vq7310_image, "a"
    .balign 16
    .global vq7310_image_start
    .global vq7310_image_end
vq7310_image_start:
    .incbin VQ7310_IMAGE_PATH
vq7310_image_end:
    .byte 0
    .section .note.GNU-stack, "", @progbits
