/*
 * Checks the rules that turn an attachment's name and address into a file path, a badge text and a
 * decision whether the file may be opened. Tables of names cover the naming rules, and one real
 * file is used for the rule that depends on permissions.
 */
#include "chat/screens/attachments/document_files.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

// Each character outside the accepted set becomes one underscore while dots are kept, so
// "../../etc/passwd" turns into a single path component. Names that would be empty or just ".."
// fall back to "document".
TEST(DocumentFiles, NamesAreSanitisedAndKeptPerAddress) {
    const std::pair<const char*, const char*> names[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a b$c.txt", "a_b_c.txt"},
        {"..", "document"},
        {"", "document"},
        {"Ünïcode.doc", "_n_code.doc"},
    };
    // Read as UTF-8 so that "Ü" is one character and gives one underscore; read byte by byte it
    // would give two.
    for (const auto& [name, safe] : names)
        EXPECT_EQ(DocumentFiles::sanitizedName(QString::fromUtf8(name)).toStdString(), safe) << name;
    const QString a = DocumentFiles::target(QStringLiteral("https://x.org/1/r.pdf"), QStringLiteral("r.pdf"),
                                            QStringLiteral("/c"));
    const QString b = DocumentFiles::target(QStringLiteral("https://x.org/2/r.pdf"), QStringLiteral("r.pdf"),
                                            QStringLiteral("/c"));
    // Same name and same cache folder, so only the address can tell the two paths apart. Without
    // that, one report would take the place of the other.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("/c/documents/")));
    EXPECT_TRUE(a.endsWith(QStringLiteral("/r.pdf")));
}

TEST(DocumentFiles, BadgesAndProgramsThatNeverOpen) {
    // The badge is the upper-cased text after the last dot: "archive.tar.gz" gives GZ. A name with
    // no dot gives FILE, while one ending in a dot gives an empty badge.
    const std::pair<const char*, const char*> badges[] = {
        {"report.pdf", "PDF"}, {"archive.tar.gz", "GZ"}, {"README", "FILE"}, {"x.", ""}};
    for (const auto& [name, badge] : badges)
        EXPECT_EQ(DocumentFiles::badge(QString::fromLatin1(name)).toStdString(), badge) << name;
    // Programs, scripts, shortcuts, installers, consoles, help files and macro documents: never opened.
    for (const char* name : {"a.exe",
                             "A.MSI",
                             "run.bat",
                             "x.cmd",
                             "s.scr",
                             "p.ps1",
                             "v.vbs",
                             "j.js",
                             "k.jar",
                             "l.lnk",
                             "r.reg",
                             "h.hta",
                             "app.desktop",
                             "c.com",
                             "p.pif",
                             "c.cpl",
                             "m.msc",
                             "w.wsf",
                             "v.vbe",
                             "j.jse",
                             "s.scf",
                             "u.url",
                             "a.appref-ms",
                             "h.chm",
                             "i.inf",
                             "m.msp",
                             "g.gadget",
                             "a.application",
                             "s.settingcontent-ms",
                             "p.psm1",
                             "x.xll",
                             "d.docm",
                             "x.xlsm",
                             "p.pptm",
                             "w.wsh",
                             "page.html",
                             "i.svg",
                             "d.diagcab",
                             "r.pdf.",
                             "r.pdf ",
                             "README",
                             ".pdf",
                             "x.iso",
                             "v.vhd"})
        EXPECT_FALSE(DocumentFiles::mayOpen(QString::fromLatin1(name))) << name;
    // The letter case of the extension makes no difference, as "Report.PDF" and "q.JPEG" show.
    for (const char* name : {"notes.txt", "Report.PDF", "a.docx", "b.xlsx", "c.pptx", "d.csv", "e.zip",
                             "p.png", "q.JPEG", "s.mp3", "t.ogg", "v.mp4", "w.webm"})
        EXPECT_TRUE(DocumentFiles::mayOpen(QString::fromLatin1(name))) << name;
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("tool.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The text is a shell script, yet the first check below still expects true: with an accepted
    // extension and no executable bit, the content does not count.
    script.write("#!/bin/sh\n");
    script.close();
    EXPECT_TRUE(DocumentFiles::mayOpen(script.fileName()));
    // Only the permission changes between the two checks, so the different answer can come from
    // nothing else.
    ASSERT_TRUE(script.setPermissions(script.permissions() | QFile::ExeOwner));
    EXPECT_FALSE(DocumentFiles::mayOpen(script.fileName())) << "the executable bit wins over the name";
}

}  // namespace
}  // namespace tandrell::chat::screens
