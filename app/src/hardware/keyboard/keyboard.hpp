#pragma once
// Whether a real keyboard is attached (the front end offers its on-screen keyboard only without
// one), and showing or hiding the desktop's on-screen keyboard program.
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::app::keyboard {

// Whether the input devices list (the text of /proc/bus/input/devices) holds a full keyboard:
// key events through a kbd handler, a long key bitmap, and none of the buttons that also say so.
bool lists_keyboard(std::string_view devices);

// Reads /proc/bus/input/devices; a keyboard is assumed when it cannot be read.
bool has_physical_keyboard();

// The on-screen keyboard takes this share of the screen's height, across its whole width, at its
// foot: nothing at the top of a page (headings, search fields, the catalog) is covered, and the
// pages keep a field being typed into above it.
inline constexpr double kKeyboardShare = 0.3;

struct Screen {
  int x = 0, y = 0, width = 0, height = 0;
};

// The screen the program's windows open on, told by the window shell once it knows.
void set_screen(Screen screen);

// The arguments that place `program` in the band at the foot of `screen`; none for a program
// that takes no place (it is placed by its desktop) or for a screen of no size.
std::vector<std::string> placement_arguments(std::string_view program, Screen screen);

// Stops the on-screen keyboard this program started, or one of this user's running under a
// program's exact name; else starts the first program of the list that this computer has.
// Never fails: without any such program a warning is logged.
void toggle_virtual_keyboard();

// Stops the on-screen keyboard this program started, if it still runs; starts nothing and leaves
// any other. A page that is replaced cannot close the keyboard it opened: the new one starts
// believing it closed.
void close_started_keyboard();

}  // namespace corvanto::app::keyboard
