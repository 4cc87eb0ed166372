#pragma once
// Window geometry in twips (1/1440 inch), converted at the screen's logical resolution.
int twips(int value);
int toTwips(int pixels);
