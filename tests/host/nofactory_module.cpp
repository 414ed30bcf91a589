// A module file with the version word but no factory.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t saverVersionID = 0;
}
