#include "libvorel/errors.h"
