// The program's pictures as icons that carry a size for each screen density, so they are sharp
// at any scale: the program's icon (48 and 256 pixels) and the device list's status pictures
// (16 x 15 pixels and 32 x 30 for twice the density). Qt picks the size that suits the screen
// the picture is drawn on.
#pragma once

#include <QIcon>

// The program's icon; a null icon when its pictures are missing.
[[nodiscard]] QIcon ProgramIcon();
// The status picture of that index (0 to 3); a null icon for another index or a missing
// picture. Its transparency is its own: no colour of it is masked out.
[[nodiscard]] QIcon StatusPicture(int index);
