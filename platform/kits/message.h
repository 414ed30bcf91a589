// Application kit: BMessage, a command constant (`what`) and typed, named
// fields.  Only the field types the system needs are kept.
#ifndef QUINDLE_PLATFORM_KITS_MESSAGE_H
#define QUINDLE_PLATFORM_KITS_MESSAGE_H

#include "platform/kits/defs.h"

#include <string>

// Field type codes.
constexpr type_code B_INT32_TYPE = four_cc('L', 'O', 'N', 'G');
constexpr type_code B_INT64_TYPE = four_cc('L', 'L', 'N', 'G');
constexpr type_code B_BOOL_TYPE = four_cc('B', 'O', 'O', 'L');
constexpr type_code B_FLOAT_TYPE = four_cc('F', 'L', 'O', 'T');
constexpr type_code B_STRING_TYPE = four_cc('C', 'S', 'T', 'R');

class BMessage {
public:
    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    virtual ~BMessage();

    uint32 what;

    // Add: appends a value to the field, creating it; fails with B_BAD_TYPE
    // when a field of that name exists with another type.
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddString(const char* name, const char* value);
    // Find: B_OK and the value at `index` when a field of that name and type
    // exists; B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX otherwise, leaving
    // *value untouched.
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindString(const char* name, const char** value) const;
    status_t FindString(const char* name, int32 index, const char** value) const;
    // Replace: sets the first value of an existing field of that type;
    // fails (and changes nothing) when there is none.
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceString(const char* name, const char* value);

    status_t RemoveName(const char* name);
    status_t MakeEmpty();
    bool IsEmpty() const;
    int32 CountNames() const;
    // Name and type of the index-th field (in the order they were added),
    // and how many values it holds.
    status_t GetInfo(int32 index, const char** name, type_code* type, int32* count) const;
    bool operator==(const BMessage& other) const;

private:
    struct Field;
    // The fields in the order they were added, and an index from name to
    // position, so that finding a field does not depend on how many there
    // are.
    struct Fields;
    Fields* fields_;
    const Field* find(const char* name) const;
    Field* find(const char* name);
};

#endif
