// Things for the tests and benchmarks to put at the settings path: files
// with very many fields, as large as the loader takes (one short int32 field
// a line, "int32 aB3=7", 12 bytes each, so that 80,000 fields fit under the
// 1 MiB cap), and a unix socket.
#ifndef QUINDLE_TESTS_SUPPORT_SETTINGS_FILES_H
#define QUINDLE_TESTS_SUPPORT_SETTINGS_FILES_H

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The name of field i: three letters or digits, different for every i
// below 62^3.
inline std::string many_fields_name(int i) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int kBase = sizeof kChars - 1;
    std::string name(3, ' ');
    for (int k = 2; k >= 0; --k, i /= kBase) name[size_t(k)] = kChars[i % kBase];
    return name;
}

// The value of field i.
inline int many_fields_value(int i) { return i % 10; }

// The text of a settings file of `count` int32 fields.
inline std::string many_fields_text(int count) {
    std::string text;
    text.reserve(size_t(count) * 12);
    for (int i = 0; i < count; ++i)
        text += "int32 " + many_fields_name(i) + "=" + std::to_string(many_fields_value(i)) + "\n";
    return text;
}

// Makes a unix socket's file at `path` (the socket itself is closed); false
// when it cannot.
inline bool make_socket_file(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::strcpy(addr.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return bound;
}

#endif
