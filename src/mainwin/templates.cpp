// The template download command: the checks before it, the pick list of the templates on
// the server, the transfer into the work folder, the check and unpacking of the archive, the
// copy of the newer files into the dictionary folder and the reload of the lists in use.
#include "mainwin/templates.h"

#include "core/access.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "mainwin/startup.h"
#include "mainwin/templates_dialog.h"
#include "platform/ascii.h"
#include "platform/ftp_client.h"
#include "platform/paths.h"
#include "xbase/error.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace mainwin
{

namespace
{

constexpr const char *kCannotConnect = "Cannot connect to the specified FTP site!";

// The server of the current settings, with its password; nothing (after a message or the
// user's Cancel of the password question) when there is none to talk to.
struct Server {
    platform::FtpSettings settings;
    platform::FtpAccount account;
};

std::optional<Server> templateServer()
{
    const core::ACCESS *access = core::OACCESS();
    Server server;
    if (access) server.settings = platform::readFtpSettings(access->cIniFile);
    if (platform::trimBlanks(server.settings.host).empty()) {
        core::prompt().alert(platform::kFtpNoServerText);
        return std::nullopt;
    }
    std::optional<platform::FtpAccount> account = platform::ftpAccount(server.settings);
    if (!account) return std::nullopt;
    server.account = std::move(*account);
    return server;
}

// The connection failure as the user is told it: the fixed text, and on a second line what
// the server or the network answered (never the password: the FTP layer scrubs it).
void tellConnectFailure(const Server &server, const platform::FtpError &error)
{
    if (error.kind == platform::FtpErrorKind::Login) platform::forgetFtpPassword(server.settings);
    core::prompt().stop(error.text.empty() ? std::string(kCannotConnect)
                                           : std::string(kCannotConnect) + "\r\n" + error.text);
}

bool connectionFailure(platform::FtpErrorKind kind)
{
    return kind != platform::FtpErrorKind::NotFound && kind != platform::FtpErrorKind::None;
}

// The templates the listing offers: {name in capitals, name as listed}, first spelling wins.
std::vector<std::pair<std::string, std::string>> offered(const std::vector<platform::FtpEntry> &files)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const platform::FtpEntry &f : files) {
        const std::optional<std::string> name = templateName(f.name);
        if (!name) continue;
        if (std::none_of(out.begin(), out.end(), [&](const auto &o) { return o.first == *name; }))
            out.emplace_back(*name, f.name);
    }
    return out;
}

// The chosen template name in capitals without ".ZIP", "" when none was chosen or nothing
// could be listed (the user was told why); `remoteName` receives the file name as listed.
// The connection is closed before the pick list: a server drops a control connection that
// waits idle for the user, and the next request on it would fail.
std::string GETTEMPLATES(const Server &server, const std::string &cMask, std::string &remoteName)
{
    std::optional<std::vector<platform::FtpEntry>> files;
    platform::FtpError error;
    core::MSGRUN("Connecting to FTP-server...", {}, [&] {
        platform::FtpClient client(server.account);
        files = client.list(server.settings.templatesFolder, cMask);
        error = client.error();
    });
    if (!files && connectionFailure(error.kind)) {
        tellConnectFailure(server, error);
        return {};
    }
    const auto templates = offered(files.value_or(std::vector<platform::FtpEntry>{}));
    if (templates.empty()) {
        core::prompt().alert("Unable to find template files on the FTP server");
        return {};
    }
    std::vector<std::string> names;
    for (const auto &t : templates)
        names.push_back(t.first);
    const std::string chosen = pickTemplate(names);
    for (const auto &t : templates)
        if (t.first == chosen) remoteName = t.second;
    return chosen;
}

// The size of the first listed file matching `cMask` (case ignored); 0 when there is none or
// no connection (the user was told why).
long long GETFILESIZE(const Server &server, platform::FtpClient &client, const std::string &cMask)
{
    const std::optional<std::vector<platform::FtpEntry>> files = client.list(server.settings.templatesFolder, cMask);
    if (!files && connectionFailure(client.error().kind)) {
        tellConnectFailure(server, client.error());
        return 0;
    }
    // The file of exactly that name first: a mask character in a listed name must not pick
    // another file's size.
    const platform::FtpEntry *found = nullptr;
    if (files) {
        for (const platform::FtpEntry &f : *files)
            if (f.size > 0 && (f.name == cMask || !found)) found = &f;
    }
    if (!found) {
        core::prompt().alert("Unable to find update file on FTP server");
        return 0;
    }
    return found->size;
}

// Removes the work folder whatever happened after it was made.
struct WorkFolder {
    std::string path;
    ~WorkFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A dictionary folder this run made is removed again when nothing reached it.
struct NewFolder {
    std::string path;
    ~NewFolder()
    {
        if (!path.empty()) ::rmdir(path.c_str()); // only an empty folder goes
    }
};

bool madeFolder(const std::string &folder)
{
    if (core::VALIDDIR(folder, false)) return true;
    core::prompt().stop("Unable to create directory " + folder);
    return false;
}

bool inUse(const std::string &name)
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return false;
    const std::string current = platform::asciiUpper(global->cDefDict);
    return current == name || (name == "DEFAULT" && (current.empty() || current == "DEFAULT DICTIONARY"));
}

void fetchTemplate(const Server &server)
{
    std::string remote;
    const std::string name = GETTEMPLATES(server, "*.*", remote);
    if (name.empty() || remote.empty()) return;

    WorkFolder work{templateWorkFolder()};
    if (!madeFolder(work.path)) return;
    CLEARDIR(work.path);
    const core::ACCESS *access = core::OACCESS();
    const std::string popup = access ? access->cPopUpDir : std::string();
    const std::string target =
        name == "DEFAULT" ? popup : platform::withSlash(platform::resolveFile(popup, name));
    if (popup.empty()) return;
    std::error_code ec;
    NewFolder made{std::filesystem::is_directory(target, ec) ? std::string() : target};
    if (!madeFolder(target)) return;

    // One connection for the size and the transfer right after it.
    platform::FtpClient client(server.account);
    long long size = 0;
    core::MSGRUN("Looking for template " + name + "...", {}, [&] { size = GETFILESIZE(server, client, remote); });
    if (size <= 0) return;

    const std::string archive = work.path + name + ".ZIP";
    const bool arrived = PROGRESSBAR("Downloading " + name + ".ZIP...", [&](const TransferStep &step) {
        return client.download(server.settings.templatesFolder + remote, archive, size, step);
    });
    if (!arrived) {
        // Cancel (from the bar or from the dialog after the last block) says nothing.
        const platform::FtpError &failure = client.error();
        if (failure.kind != platform::FtpErrorKind::None && failure.kind != platform::FtpErrorKind::Cancelled)
            core::prompt().stop("Unable to download template " + name + "\r\n" + failure.text);
        return;
    }
    if (!DECOMPRESSFILE(work.path, archive)) return;

    int copied = 0;
    std::string copyFailure;
    try {
        copied = copyNewerFiles(work.path, target);
    } catch (const xbase::Error &e) {
        copyFailure = std::string("Unable to copy ") + e.file() + "\r\n" + e.what();
    }
    CLEARDIR(work.path);
    if (core::GLOBAL *global = core::OGLOBAL()) global->ReadDictDirs();
    if (inUse(name)) LOADPOPUPS(true);
    if (!copyFailure.empty())
        core::prompt().stop(copyFailure);
    else if (copied == 0)
        core::prompt().info("Ready, all files where already updated!");
    else
        core::prompt().info("Ready, " + std::to_string(copied) + " files have been updated!");
}

} // namespace

void CHECKNEWVERSION(const std::string &cWhat)
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (global && !global->aDbfSels.empty()) {
        core::prompt().alert("Close databases first");
        return;
    }
    if (platform::asciiLower(cWhat) != "templates") {
        core::prompt().info("Program updates come from the installed package");
        return;
    }
    const core::ACCESS *access = core::OACCESS();
    if (access && access->lIsNetwork &&
        !core::prompt().yesNo("Are you sure that you have enough administrative rights\r\n"
                              "to update the Plotwise templates and associated lookup tables?\r\n"
                              "Also make sure that Plotwise is not running on any client machine!!"))
        return;
    if (const std::optional<Server> server = templateServer()) fetchTemplate(*server);
}

} // namespace mainwin
