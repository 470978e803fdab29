// Fixed-size, NUL-terminated text fields filled from bytes of bounded length.
#pragma once

// Copies at most `length` bytes of `text`, stopping early at a NUL, into `field` of
// `fieldSize` bytes, cut to fieldSize - 1 characters and always ended by a NUL. Does nothing
// when the field has no room even for the NUL. Returns the count of characters stored.
int CopyTextField(char* field, int fieldSize, const char* text, int length);
