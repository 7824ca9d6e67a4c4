// The archive of an XML interchange file and its hand-over to the mail program.
#include "core/prompt.h"
#include "export/xml.h"
#include "platform/desktop.h"
#include "platform/zip_archive.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

namespace exporting
{

bool ZIPXMLFILE(const std::string &source, const std::string &entryName, const std::string &archive,
                const std::string &xmlPath)
{
    // Becomes true after commit has returned, so an xbase::Error from creating the archive, adding
    // the file or committing leaves it false.
    bool zipped = false;
    core::MSGRUN("Compressing XML file...", {}, [&] {
        try {
            platform::ZipWriter zip(archive, 9);
            zip.addFile(entryName, source);
            zip.commit();
            zipped = true;
        } catch (const xbase::Error &) {
            zipped = false;
        }
    });
    // The alert waits until MSGRUN has returned. It names the XML path, while the data is read
    // from source, which may be a different file.
    if (!zipped) core::prompt().alert("Unable to compress " + xbase::Upper(xmlPath));
    return zipped;
}

bool SENDEMAIL(const std::string &archive)
{
    platform::MailMessage mail;
    mail.subject = "Plotwise for Windows XML file";
    mail.attachments = {archive};
    // The callback lets pending events be processed while the mail program is being called.
    if (platform::composeMail(mail, [] { core::prompt().processEvents(); })) return true;
    core::prompt().alert("Unable to send e-mail");
    return false;
}

} // namespace exporting
