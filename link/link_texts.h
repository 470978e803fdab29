// What the device link says to the user.
#pragma once

inline constexpr char kBindFailedText[] = "Error binding HTTP client socket to interface.";
inline constexpr char kConnectFailedText[] = "Error connecting to the VQ7310";
inline constexpr char kAccessDeniedText[] = "Access denied. Invalid password.";
inline constexpr char kImageSizeInvalidText[] = "Invalid firmware filesize (K9R)!";
inline constexpr char kImageLoadFailedText[] =
    "Error loading K9R firmware resource! LoadResource() failed";
inline constexpr char kImageLockFailedText[] =
    "Error locking K9R firmware resource! LockResource() failed";
inline constexpr char kNoImageText[] = "Error! No firmware resources located.";
inline constexpr char kUploadFileProgressText[] = "Uploading new firmware (file %d of %d) ...";
