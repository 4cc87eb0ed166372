#include "shell/fmwt.h"

void Fmwt::setupNotice() {}
