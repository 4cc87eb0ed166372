#include "shell/fmwt.h"

void Fmwt::setupSpeech() {}
