#include "libvorel/types.h"
