#pragma once
// The "Control" menu of the menu bar: how live decisions are post-processed (a majority
// vote, rejection below a confidence threshold; both off at start), the Motion Test and
// the Lab Streaming Layer outlets (lab_streams_menu.h).
// The forms stay as they are: the menu is added to the bar in code.
namespace vemora {

class MainWindow;

// Adds the menu to the window's menu bar, before Help, wired to the window's handlers.
void add_control_menu(MainWindow& window);

}  // namespace vemora
