#include "vorel-frontend/src/controller.h"
