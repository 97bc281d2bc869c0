#pragma once
// Paths a page names for a device. Only a character device under /dev is opened: opening and
// closing any other file the process also holds (the venue's database above all) would drop that
// file's POSIX locks for the whole process. A link is followed once, to its canonical name, so
// that the stable names udev keeps (/dev/serial/by-id/...) still work; what is opened is that
// name, with O_NOFOLLOW.
#include <expected>
#include <string>

namespace corvanto::app::device {

// The canonical name of the character device `path` names, or the errno why there is none
// (ENODEV for a file that is not a character device under /dev).
std::expected<std::string, int> device_file(const std::string& path);

// open(2) of the device `path` names, checked again on the descriptor; -1 with errno set.
int open_character_device(const std::string& path, int flags);

}  // namespace corvanto::app::device
