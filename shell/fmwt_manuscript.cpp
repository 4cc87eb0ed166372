#include "shell/fmwt.h"

void Fmwt::setupManuscript() {}
