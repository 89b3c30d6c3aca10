#include "tamber/tamber.h"
