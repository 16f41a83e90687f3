#pragma once
// Where the program finds its pictures: fixed paths relative to the working directory,
// which the program never changes. Every load resolves them anew, so a missing file
// only gives an empty picture.

namespace vemora {

struct ResourcePaths {
  const char* tasks;       // the folder of gesture pictures
  const char* logo;        // the main window's icon and the About dialog's logo
  const char* logo_white;  // the tray icon and the picture frame when no gesture shows
};

inline constexpr ResourcePaths DIRS{
    "./hand_pic",
    "./icons/logo_icon.png",
    "./icons/Logosheet_vemora_logo_only_white.png",
};

}  // namespace vemora
