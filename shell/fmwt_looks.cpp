#include "shell/fmwt.h"

void Fmwt::setupLooks() {}
