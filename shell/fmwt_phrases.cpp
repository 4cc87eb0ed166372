#include "shell/fmwt.h"

void Fmwt::setupPhrases() {}
