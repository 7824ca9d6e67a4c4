// The desktop keyring through QtKeychain. Its jobs are asynchronous; each is run to its end
// in a local event loop, so callers see a plain function call.
#include "platform/keyring.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace platform
{

namespace
{

const QString kService = QStringLiteral("plotdesk");
// A keyring that does not answer in this time (a locked wallet nobody unlocks) counts as
// unavailable; it guards against a hang, it is not a speed limit.
constexpr int kJobGuardMs = 120000;

class DesktopKeyring : public Keyring
{
  public:
    Entry read(const std::string &key) override
    {
        if (!reachable()) return {};
        QKeychain::ReadPasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(QString::fromStdString(key));
        const QKeychain::Error e = run(job);
        if (e == QKeychain::NoError) return {Status::Found, job.textData().toStdString()};
        if (e == QKeychain::EntryNotFound) return {Status::NotFound, {}};
        markUnavailable(e);
        return {};
    }
    bool write(const std::string &key, const std::string &secret) override
    {
        if (!reachable()) return false;
        QKeychain::WritePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(QString::fromStdString(key));
        job.setTextData(QString::fromStdString(secret));
        const QKeychain::Error e = run(job);
        markUnavailable(e);
        return e == QKeychain::NoError;
    }
    bool remove(const std::string &key) override
    {
        if (!reachable()) return false;
        QKeychain::DeletePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(QString::fromStdString(key));
        const QKeychain::Error e = run(job);
        return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
    }

  private:
    // Without an application object the jobs cannot run, and without a session bus there is
    // no keyring to reach (asking would try to start one).
    bool reachable() const
    {
        if (unavailable_ || !QCoreApplication::instance()) return false;
        const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        return bus && *bus;
    }
    void markUnavailable(QKeychain::Error e)
    {
        if (e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented ||
            e == QKeychain::OtherError)
            unavailable_ = true;
    }
    static QKeychain::Error run(QKeychain::Job &job)
    {
        QEventLoop loop;
        bool done = false;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        QTimer::singleShot(kJobGuardMs, &loop, &QEventLoop::quit);
        job.start();
        if (!done) loop.exec();
        return done ? job.error() : QKeychain::OtherError;
    }
    bool unavailable_ = false;
};

Keyring *installed = nullptr;

} // namespace

Keyring &keyring()
{
    static DesktopKeyring desktop;
    if (installed) return *installed;
    return desktop;
}

void setKeyring(Keyring *k)
{
    installed = k;
}

} // namespace platform
