// TADMIN: the provenance table PwAdmin.dbf of a database. One record per relevé: the database
// it was first entered into, its GUID, who created and last changed it and when, and the
// quality flag of the data-bank export. One instance serves the open database for the whole
// run (OADMIN()); short-lived ones create the table of another database.
//
// Layout of PwAdmin.dbf (tag "releve_nr" on Str(releve_nr, 6) for "! Deleted()"):
//   RELEVE_NR N 6, SOURCE_DB C 38, GUID C 38, CREAT_USER C 25, CREAT_DATE D,
//   MOD_USER C 25, MOD_DATE D, NDFF_QUAL N 1.
// Older tables hold NDFF_QUAL as a logical, or lack it; Open brings them to this layout,
// only when it holds the table alone, by building the new table complete beside the old one
// and swapping the files (tadmin_swap.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/global.h"
#include "core/global_ports.h"
#include "xbase/dbf_table.h"
#include "xbase/value.h"

namespace xbase
{
class WorkArea;
}

namespace database
{

// The fields of PwAdmin.dbf in order.
const xbase::DbStruct &adminStructure();
// The account name UpdateTable writes as creator of the records it repairs.
inline constexpr const char *kRepairAccount = "Plotwise";
// Widest user name the table holds.
inline constexpr size_t kUserNameWidth = 25;

// The name of the logged-on user: the login name of the effective user, else $USER, cut to
// 25 characters.
std::string networkUserName();

// One row of the "Meta data" dialog: parameter and value.
struct AdminDataRow {
    std::string parameter;
    std::string value;
};
// Shows the "ADMIN_DATA" dialog; the ui library installs it. Without one nothing is shown.
using AdminDataWindow = std::function<void(const std::vector<AdminDataRow> &rows)>;
void setAdminDataWindow(AdminDataWindow window);

class TADMIN : public core::AdminPort
{
  public:
    bool lOpen = false;
    std::string cAlias;             // "admin" + the first free two-digit number from 01
    std::string cTable = "PwAdmin"; // base file name

    // New.
    TADMIN();
    ~TADMIN() override;
    TADMIN(const TADMIN &) = delete;
    TADMIN &operator=(const TADMIN &) = delete;

    // Creates an empty PwAdmin.dbf in the folder (its .cdx erased); with lFill one record per
    // visible header record (the open "hab" of that folder, or the folder's pwhabita.dbf),
    // dated 01/01/1900. The filled table is built beside and moved in when complete. False
    // on failure, with no new table left.
    bool CreateTable(const std::string &cFolder, bool lFill = true);
    // Logical NDFF_QUAL to numeric (true 3, false 1); runs Open again. Exclusive only.
    bool ConvertTable(const core::DbfEntryPtr &entry, bool lShared, bool lReadOnly);
    // Repair: records with RELEVE_NR 0 get the running number + 1 and creation data.
    void UpdateTable();
    // Opens the table of the entry's database; creates it when missing (not read-only),
    // converts an older layout (exclusive only). Sets the relation from "hab". lOpen.
    bool Open(const core::DbfEntryPtr &entry, bool lShared, bool lReadOnly);
    void SetRelation();
    void ClearRelation();
    void Close();

    std::string GetUser() const;
    void SetUser(const std::string &cUser);
    // New record for relevé nReleve, created in this program now.
    void Append(long nReleve);
    // Record taken over from an interchange file; texts as they stand there.
    void Add(const std::string &cSourceDb, const std::string &cReleve, const std::string &cGuid,
             const std::string &cCreatUser, const std::string &cCreatDate, const std::string &cModUser,
             const std::string &cModDate, const std::string &cQual);
    // Stamps the current relevé as changed now; "Unable to update Admin table" on failure.
    void Update();
    std::string Status();
    void Delete();
    void Pack();
    void ShowData();

    // Get/set methods: without a value the current record's, "" (0) when closed.
    std::string cSource_Db(const std::optional<std::string> &value = {});
    std::string cGuid(const std::optional<std::string> &value = {});
    std::string cModify_user(const std::optional<std::string> &value = {});
    std::string cCreate_user(const std::optional<std::string> &value = {});
    std::string cModify_date(const std::optional<xbase::Date> &value = {});
    std::string cCreate_date(const std::optional<xbase::Date> &value = {});
    int nNDFFQual(const std::optional<int> &value = {});
    bool lChanged() const;

    // AdminPort: the alias second opens name their copy after.
    std::string provenanceTable() const override { return cTable; }
    std::string provenanceAlias() const override { return cAlias; }

    bool relationSet() const { return lRelation; }
    bool readOnly() const { return lReadOnly; }
    const std::string &database() const { return cDatabase; }

  private:
    xbase::WorkArea *area() const;
    bool writable() const { return lOpen && !lReadOnly; }
    std::string text(const char *field) const;
    std::string dateText(const char *field) const;
    // Writes one field of the current record under a record lock; silent on failure.
    void writeValue(const char *field, const xbase::Value &value);
    bool openTable(const std::string &folder, bool lShared, bool lReadOnly);
    // Brings a table without NDFF_QUAL, or with a logical one, to the current layout.
    bool rebuildLayout(const std::string &folder, bool logicalFlag);

    bool lRelation = false;
    bool lReadOnly = true;
    std::string cDatabase;
};

// The installed instance (OADMIN()) as a TADMIN; null when none is installed.
TADMIN *oAdmin();

} // namespace database
