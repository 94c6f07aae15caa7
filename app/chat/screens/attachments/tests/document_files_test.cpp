#include "chat/screens/attachments/document_files.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

TEST(DocumentFiles, NamesAreSanitisedAndKeptPerAddress) {
    const std::pair<const char*, const char*> names[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a b$c.txt", "a_b_c.txt"},
        {"..", "document"},
        {"", "document"},
        {"Ünïcode.doc", "_n_code.doc"},
    };
    for (const auto& [name, safe] : names)
        EXPECT_EQ(DocumentFiles::sanitizedName(QString::fromUtf8(name)).toStdString(), safe) << name;
    const QString a = DocumentFiles::target(QStringLiteral("https://x.org/1/r.pdf"), QStringLiteral("r.pdf"),
                                            QStringLiteral("/c"));
    const QString b = DocumentFiles::target(QStringLiteral("https://x.org/2/r.pdf"), QStringLiteral("r.pdf"),
                                            QStringLiteral("/c"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("/c/documents/")));
    EXPECT_TRUE(a.endsWith(QStringLiteral("/r.pdf")));
}

TEST(DocumentFiles, BadgesAndProgramsThatNeverOpen) {
    const std::pair<const char*, const char*> badges[] = {
        {"report.pdf", "PDF"}, {"archive.tar.gz", "GZ"}, {"README", "FILE"}, {"x.", ""}};
    for (const auto& [name, badge] : badges)
        EXPECT_EQ(DocumentFiles::badge(QString::fromLatin1(name)).toStdString(), badge) << name;
    for (const char* name : {"a.exe", "A.MSI", "run.bat", "x.cmd", "s.scr", "p.ps1", "v.vbs", "j.js", "k.jar",
                             "l.lnk", "r.reg", "h.hta", "app.desktop"})
        EXPECT_TRUE(DocumentFiles::isExecutable(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(DocumentFiles::isExecutable(QStringLiteral("notes.txt")));
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("tool")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    EXPECT_FALSE(DocumentFiles::isExecutable(script.fileName()));
    ASSERT_TRUE(script.setPermissions(script.permissions() | QFile::ExeOwner));
    EXPECT_TRUE(DocumentFiles::isExecutable(script.fileName()));
}

}  // namespace
}  // namespace tandrell::chat::screens
