// Settings files with very many fields, as large as the loader takes: one
// short int32 field a line ("int32 aB3=7"), 12 bytes each, so that 80,000
// fields fit under the 1 MiB cap.
#ifndef QUINDLE_TESTS_SUPPORT_MANY_FIELDS_H
#define QUINDLE_TESTS_SUPPORT_MANY_FIELDS_H

#include <string>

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

#endif
