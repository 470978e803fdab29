// What the device link says to the user.
#pragma once

#include "platform/translation.h"

inline constexpr char kBindFailedText[] =
    USER_TEXT("VQ7310", "Error binding HTTP client socket to interface.");
inline constexpr char kConnectFailedText[] = USER_TEXT("VQ7310", "Error connecting to the VQ7310");
inline constexpr char kAccessDeniedText[] = USER_TEXT("VQ7310", "Access denied. Invalid password.");
inline constexpr char kImageSizeInvalidText[] =
    USER_TEXT("VQ7310", "Invalid firmware filesize (K9R)!");
inline constexpr char kImageLoadFailedText[] =
    USER_TEXT("VQ7310", "Error loading K9R firmware resource! LoadResource() failed");
inline constexpr char kImageLockFailedText[] =
    USER_TEXT("VQ7310", "Error locking K9R firmware resource! LockResource() failed");
inline constexpr char kNoImageText[] = USER_TEXT("VQ7310", "Error! No firmware resources located.");
inline constexpr char kUploadFileProgressText[] =
    USER_TEXT("VQ7310", "Uploading new firmware (file %d of %d) ...");
// After the last piece of the upload, until the device has acknowledged every byte.
inline constexpr char kUploadAcknowledgeWaitText[] =
    USER_TEXT("VQ7310", "Waiting for the VQ7310 to receive the whole firmware ...");
