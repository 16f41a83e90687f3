#pragma once
// The application's font. The forms place their widgets in pixels and size their texts
// in points, as laid out for the platform they were drawn on: 96 dots per inch and a
// 9 pt sans-serif dialog font with Arial's metrics. Elsewhere the texts no longer fit
// their fixed places: a font with wider letters, a display that says 100 dpi (every
// text 4 % larger) or a desktop whose default is 12 pt cut "Start recording" and the
// About heading. So the program keeps those three as the forms expect them:
//   - Liberation Sans, which has Arial's metrics letter for letter (installed with the
//     program's dependencies, fonts-liberation), or Arial itself where Liberation Sans
//     is missing (Windows);
//   - 9 pt for every text whose form sets no size of its own;
//   - points turned into pixels at 96 dpi, unless QT_FONT_DPI is set from outside.
class QApplication;

namespace vemora {

inline constexpr const char* application_font_family = "Liberation Sans";
inline constexpr const char* application_font_fallback = "Arial";
inline constexpr int application_font_points = 9;
inline constexpr int forms_font_dpi = 96;

// Before the application object exists: fonts at the forms' 96 dpi. A choice made from
// outside (QT_FONT_DPI) is left alone.
void use_forms_font_dpi();

// After the style is set: setting a style brings back the platform's own fonts for menus,
// menu bars, message boxes and tool tips (on Windows, the desktop's menu font), which
// setting the application's font takes away again.
void apply_application_font(QApplication& application);

}  // namespace vemora
