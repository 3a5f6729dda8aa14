#include "common/qo_exception.h"
