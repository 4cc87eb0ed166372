#pragma once
// Real WebDAV servers started on 127.0.0.1 by a test and stopped after: Apache httpd with mod_dav and
// mod_dav_fs (the server that behaves; over TLS with a certificate made for the test and trusted by
// nobody when asked; killed at once and started again on the same port and folder), rclone's WebDAV
// server (one that ignores preconditions and keeps half an upload), and the fault-injecting proxy
// tests/sync/davproxy.py in front of either. Header-only, as the window fixture.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// Ends our own process, by its id.
inline void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::Running) {
        process.terminate(); // our own process, by its id
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(2000);
    }
}

// Waits until something answers on port, while process runs.
inline bool serverAnswers(quint16 port, const QProcess& process)
{
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100)) return true;
        if (process.state() != QProcess::Running) return false;
        QTest::qWait(50);
    }
    return false;
}

// A port nothing listens on now.
inline quint16 freeLocalPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    return probe.serverPort();
}

inline const QString kApache = QStringLiteral("/usr/sbin/apache2");
inline const QString kModules = QStringLiteral("/usr/lib/apache2/modules");

inline bool haveApache()
{
    return QFileInfo::exists(kApache) && QFileInfo::exists(kModules + QStringLiteral("/mod_dav_fs.so"));
}
inline bool haveTls()
{
    return QFileInfo::exists(kModules + QStringLiteral("/mod_ssl.so"))
           && !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
}
inline bool haveRclone() { return !QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty(); }

// Apache serving <dir>/dav at /dav/ to the user "author" with the password "secret"; over TLS with
// a self-signed certificate made for it when tls is set.
class Apache {
public:
    explicit Apache(bool tls = false) : m_tls(tls) {}
    // Starts it, again on the same port and folder after stop() or kill().
    bool start()
    {
        if (!m_port) m_port = freeLocalPort();
        if (!m_port) return false;
        const QString d = m_dir.path();
        QDir().mkpath(d + QStringLiteral("/dav"));
        QDir().mkpath(d + QStringLiteral("/lock"));
        QFile pw(d + QStringLiteral("/htpasswd"));
        if (!pw.open(QIODevice::WriteOnly)) return false;
        pw.write("author:{SHA}" + QCryptographicHash::hash("secret", QCryptographicHash::Sha1).toBase64() + "\n");
        pw.close();
        QString user;
        // The superuser's server runs as nobody, who must reach the folders.
        if (::geteuid() == 0) {
            user = QStringLiteral("User nobody\nGroup nogroup\n");
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) return false;
            ::chmod(QFile::encodeName(d).constData(), 0755);
            ::chmod(QFile::encodeName(d + QStringLiteral("/htpasswd")).constData(), 0644);
            for (const char* sub : {"/dav", "/lock"})
                if (::chown(QFile::encodeName(d + QLatin1String(sub)).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                    return false;
        }
        QString modules;
        QStringList names{"mpm_event",  "authz_core", "authz_user", "authn_core", "authn_file",
                          "auth_basic", "alias",      "dav",        "dav_fs"};
        QString tls;
        if (m_tls) {
            names << QStringLiteral("ssl") << QStringLiteral("socache_shmcb");
            if (!QFileInfo::exists(d + QStringLiteral("/cert.pem"))
                && QProcess::execute(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                      QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                      QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                                      QStringLiteral("-keyout"), d + QStringLiteral("/key.pem"), QStringLiteral("-out"),
                                      d + QStringLiteral("/cert.pem")})
                       != 0)
                return false;
            tls = QStringLiteral("SSLEngine on\nSSLCertificateFile %1/cert.pem\nSSLCertificateKeyFile %1/key.pem\n"
                                 "SSLSessionCache shmcb:%1/ssl_cache(512000)\n")
                      .arg(d);
        }
        for (const QString& m : names)
            modules += QStringLiteral("LoadModule %1_module %2/mod_%1.so\n").arg(m, kModules);
        QFile conf(d + QStringLiteral("/httpd.conf"));
        if (!conf.open(QIODevice::WriteOnly)) return false;
        conf.write(
            QStringLiteral("ServerRoot \"%1\"\nServerName 127.0.0.1\nListen 127.0.0.1:%2\nPidFile %1/httpd.pid\n"
                           "%3%4%5ErrorLog %1/error.log\nDAVLockDB %1/lock/db\nAlias /dav \"%1/dav\"\n"
                           "<Directory \"%1/dav\">\n  Dav On\n  AllowOverride None\n  AuthType Basic\n"
                           "  AuthName dav\n  AuthUserFile \"%1/htpasswd\"\n  Require valid-user\n</Directory>\n")
                .arg(d)
                .arg(m_port)
                .arg(modules, user, tls)
                .toUtf8());
        conf.close();
        // One process of its own group, so that killing it leaves no worker serving on.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start(kApache,
                        {QStringLiteral("-f"), d + QStringLiteral("/httpd.conf"), QStringLiteral("-DFOREGROUND")});
        if (!m_process.waitForStarted(5000)) return false;
        return serverAnswers(m_port, m_process);
    }
    ~Apache() { stop(); }
    void stop() { stopProcess(m_process); }
    // Gone at once, as a server that crashes or loses power: the server and its workers, by the
    // process group of our own process.
    void kill()
    {
        if (m_process.state() != QProcess::Running) return;
        ::kill(-pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
    qint64 processId() const { return m_process.processId(); }
    QString log() const
    {
        QFile f(m_dir.path() + QStringLiteral("/error.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A folder below the served one, made as the server's user would own it.
    QString makeFolder(const QString& name)
    {
        const QString p = m_dir.path() + QStringLiteral("/dav/") + name;
        QDir().mkpath(p);
        if (::geteuid() == 0)
            if (const passwd* nobody = ::getpwnam("nobody"))
                if (::chown(QFile::encodeName(p).constData(), nobody->pw_uid, nobody->pw_gid) != 0) return {};
        return p;
    }
    quint16 port() const { return m_port; }
    QString served(const QString& relative) const { return m_dir.path() + QStringLiteral("/dav/") + relative; }
    QUrl url(const QString& folder) const
    {
        QUrl u(QStringLiteral("%1://127.0.0.1:%2/")
                   .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                   .arg(m_port));
        u.setPath(QStringLiteral("/dav/") + folder + QLatin1Char('/'), QUrl::DecodedMode);
        return u;
    }

private:
    bool m_tls = false;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// The fault-injecting proxy in front of the server, told what to do through a control file.
class Proxy {
public:
    bool start(quint16 upstream)
    {
        const QString script = qEnvironmentVariable("QH_SOURCE_DIR") + QStringLiteral("/tests/sync/davproxy.py");
        if (!QFileInfo::exists(script)) return false;
        m_process.start(QStringLiteral("python3"), {script, QString::number(upstream), control(), log()});
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000)) return false;
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        return m_port != 0;
    }
    ~Proxy() { stopProcess(m_process); }
    void set(const QByteArray& json)
    {
        QFile f(control());
        if (f.open(QIODevice::WriteOnly)) f.write(json);
    }
    QStringList requests() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }
    void clearLog() { QFile::remove(log()); }
    // The folder at path on the server behind ("dav/青禾").
    QUrl url(const QString& path) const
    {
        QUrl u(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
        u.setPath(QLatin1Char('/') + path + QLatin1Char('/'), QUrl::DecodedMode);
        return u;
    }

private:
    QString control() const { return m_dir.path() + QStringLiteral("/control.json"); }
    QString log() const { return m_dir.path() + QStringLiteral("/requests.log"); }
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// rclone's WebDAV server: it ignores preconditions and keeps what an interrupted upload sent.
class Rclone {
public:
    bool start()
    {
        m_port = freeLocalPort();
        if (!m_port) return false;
        m_process.start(QStringLiteral("rclone"),
                        {QStringLiteral("serve"), QStringLiteral("webdav"), m_dir.path(), QStringLiteral("--addr"),
                         QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--user"), QStringLiteral("author"),
                         QStringLiteral("--pass"), QStringLiteral("secret"), QStringLiteral("--config"),
                         QStringLiteral("/dev/null")});
        if (!m_process.waitForStarted(5000)) return false;
        return serverAnswers(m_port, m_process);
    }
    ~Rclone() { stopProcess(m_process); }
    quint16 port() const { return m_port; }
    QString served(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
