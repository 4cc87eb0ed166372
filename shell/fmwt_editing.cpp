/*
 * Defines setupEditing with an empty body, so calling it does nothing.
 */
#include "shell/fmwt.h"

void Fmwt::setupEditing() {}
