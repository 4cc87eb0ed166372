#pragma once
// The name of a copy kept beside a file: "第3章（别处改动的版本 2026-12-14 15时30分12秒）.txt". Every
// copy the program keeps of a version it will not put in the file's place (an outside edit, text
// not saved, another computer's version) is named this way, so an author finds them all alike.
#include <QString>

#include <functional>

// The file name for a copy of fileName labelled label, the first one taken() does not refuse: the
// label in full-width brackets before the suffix, a number after it when the name is taken, the
// base name shortened so the name stays within a file name's bytes with room for a save's
// temporary suffix.
QString besideName(const QString& fileName, const QString& label, const std::function<bool(const QString&)>& taken);
