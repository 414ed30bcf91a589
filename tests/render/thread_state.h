// The thread-state waits live with the other shared test helpers.
#include "../support/thread_state.h"
