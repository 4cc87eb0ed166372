#include "settings/config.h"
// Placeholder until the profile-string file lands.
Config::Config(AppFolder folder) : m_folder(std::move(folder)) {}
QString Config::ReadConfig(const QString&) const { return {}; }
void Config::WriteConfig(const QString&, const QString&) const {}
QString Config::path() const { return m_folder.path(QStringLiteral("config.ini")); }
QString Config::valueText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
QString Config::valueText(qint64 v) { return QString::number(v); }
QString Config::valueText(float v) { return QString::number(v); }
bool Config::toTruth(const QString&, bool* ok) { if (ok) *ok = false; return false; }
qint64 Config::toWhole(const QString&, bool* ok) { if (ok) *ok = false; return 0; }
double Config::toReal(const QString&, bool* ok) { if (ok) *ok = false; return 0; }
