#include "link/firmware_images.h"

#include <cstring>

#include "link/link_texts.h"
#include "link/run_sink.h"
#include "link/text_field.h"
#include "platform/resources.h"

CarriedImage g_carriedImage;

namespace {

// The version text from the image header. An image shorter than its header is read only as
// far as it goes; a text longer than the field is cut to 15 characters.
void ReadImageVersion(const FirmwareImage& image) {
  unsigned char header[kImageHeaderSize] = {};
  const int headerLength = image.size < kImageHeaderSize ? image.size : kImageHeaderSize;
  std::memcpy(header, image.data, static_cast<std::size_t>(headerLength));
  const int textRoom = headerLength > kImageVersionOffset ? headerLength - kImageVersionOffset : 0;
  CopyTextField(g_carriedImage.primaryVersion, sizeof g_carriedImage.primaryVersion,
                reinterpret_cast<const char*>(header) + kImageVersionOffset, textRoom);
  CopyTextField(g_carriedImage.versionText, sizeof g_carriedImage.versionText,
                g_carriedImage.primaryVersion, sizeof g_carriedImage.primaryVersion);
}

}  // namespace

bool SlotHoldsImage(const FirmwareImage& slot) {
  return slot.data != nullptr && slot.size > 0;
}

int LoadFirmwareImages(RunSink* sink) {
  const auto tell = [sink](const char* text) {
    if (sink != nullptr) sink->Message(text);
  };
  const ProgramResource* resource = FindProgramResource(kImageResourceType, kImageResourceNumber);
  if (resource != nullptr) {
    g_carriedImage.primary.size = resource->size;
    if (resource->size <= 0) {
      tell(kImageSizeInvalidText);
      g_carriedImage.primary.size = 0;
      return -1;
    }
    // The platform hands out the bytes of a carried resource in one step: a resource without
    // bytes is one that cannot be loaded.
    if (resource->data == nullptr) {
      tell(kImageLoadFailedText);
      return -1;
    }
    g_carriedImage.primary.data = resource->data;
  } else if (!SlotHoldsImage(g_carriedImage.primary)) {
    if (SlotHoldsImage(g_carriedImage.alternate) || SlotHoldsImage(g_carriedImage.secondary)) {
      return 0;
    }
    tell(kNoImageText);
    return -1;
  }

  if (g_carriedImage.primary.size > 0) {
    ReadImageVersion(g_carriedImage.primary);
  }
  return 0;
}
