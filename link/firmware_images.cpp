#include "link/firmware_images.h"

#include <cstring>

#include "link/link_texts.h"
#include "link/text_field.h"
#include "platform/message_box.h"
#include "platform/resources.h"

FirmwareImage g_primaryImage;
FirmwareImage g_alternateImage;
FirmwareImage g_secondaryImage;
char g_primaryImageVersion[16] = "";
char g_imageVersionText[100] = "????";

namespace {

// The version text from the image header. An image shorter than its header is read only as
// far as it goes; a text longer than the field is cut to 15 characters.
void ReadImageVersion(const FirmwareImage& image) {
  unsigned char header[kImageHeaderSize] = {};
  const int headerLength = image.size < kImageHeaderSize ? image.size : kImageHeaderSize;
  std::memcpy(header, image.data, static_cast<std::size_t>(headerLength));
  const int textRoom = headerLength > kImageVersionOffset ? headerLength - kImageVersionOffset : 0;
  CopyTextField(g_primaryImageVersion, sizeof g_primaryImageVersion,
                reinterpret_cast<const char*>(header) + kImageVersionOffset, textRoom);
  CopyTextField(g_imageVersionText, sizeof g_imageVersionText, g_primaryImageVersion,
                sizeof g_primaryImageVersion);
}

}  // namespace

bool SlotHoldsImage(const FirmwareImage& slot) {
  return slot.data != nullptr && slot.size > 0;
}

int LoadFirmwareImages() {
  const ProgramResource* resource = FindProgramResource(kImageResourceType, kImageResourceNumber);
  if (resource != nullptr) {
    g_primaryImage.size = resource->size;
    if (resource->size <= 0) {
      ShowMessageBox(kImageSizeInvalidText);
      g_primaryImage.size = 0;
      return -1;
    }
    // The platform hands out the bytes of a carried resource in one step: a resource without
    // bytes is one that cannot be loaded.
    if (resource->data == nullptr) {
      ShowMessageBox(kImageLoadFailedText);
      return -1;
    }
    g_primaryImage.data = resource->data;
  } else if (!SlotHoldsImage(g_primaryImage)) {
    if (SlotHoldsImage(g_alternateImage) || SlotHoldsImage(g_secondaryImage)) {
      return 0;
    }
    ShowMessageBox(kNoImageText);
    return -1;
  }

  if (g_primaryImage.size > 0) {
    ReadImageVersion(g_primaryImage);
  }
  return 0;
}
