// Who runs the program.
#pragma once

// The user id the program runs as (the real one).
[[nodiscard]] unsigned long UserId();
