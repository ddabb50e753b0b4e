// What names and descriptors reach: whether two of them are one file, and what kind of file a name is.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

bool same_file(const struct stat& a, const struct stat& b);
// False when the name holds a NUL or reaches nothing.
bool stat_file(const std::string& name, struct stat& info);
// A regular file, reached by the name.
bool stat_regular_file(const std::string& name, struct stat& info);
// Devices, FIFOs and sockets, which keep their names: "/dev/null.bin" would be a new file, not the device.
bool names_a_special_file(const std::string& name);
// Both names reach one file, and the first reaches it as a regular file: writing the second destroys the first.
bool names_share_a_regular_file(const std::string& first, const std::string& second);
// Both descriptors reach one regular file.
bool descriptors_share_a_file(int in, int out);
// Reads exactly `size` bytes at `offset`, without moving the descriptor's offset; false on an error or an
// end of file first.
bool read_at(int fd, unsigned char* to, std::size_t size, std::uint64_t offset);
// The file of a descriptor that can be read only once, such as a pipe, a FIFO or a terminal; none for
// a regular file.
std::optional<struct stat> read_once_file(int fd);
// The name reaches that file.
bool name_reaches(const std::string& name, const struct stat& file);
// The path that following `name`'s symbolic links leads to, whether or not a file is there yet; `name`
// itself when it is no link.
std::string final_link_target(const std::string& name);
