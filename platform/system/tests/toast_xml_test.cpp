/*
 * Compares the whole XML string built for a toast with expected strings written out by hand, one
 * table row for each kind of input. Comparing complete strings pins the attribute order, the fixed
 * binding markup and the presence of the image element as well as the escaping.
 */
#include "platform/system/toast_xml.h"

#include <gtest/gtest.h>

namespace platform::system {
namespace {

TEST(ToastXmlTest, OutsideTextNeverBecomesMarkup) {
    struct Case {
        const char* name;
        ToastContent content;
        QString xml;
    };
    const QString icon =
        QStringLiteral("file:///C:/Users/Ann/AppData/Local/Temp/tandrell_notification_icon.png");
    // Each row gives the name, the ToastContent members in declaration order (title, body, launch
    // arguments, image URI, image text), then the expected XML. All five members are QString, so
    // reordering the struct would still compile and shift the values. The last row has a null
    // image URI and therefore expects no image element, while the empty launch attribute stays.
    const Case cases[] = {
        {"plain chat toast",
         {QStringLiteral("Support"), QStringLiteral("Hello"),
          QStringLiteral(R"({"eventType":"chat","conversationId":"42"})"), icon, QStringLiteral("Tandrell")},
         QStringLiteral(
             R"(<toast launch="{&quot;eventType&quot;:&quot;chat&quot;,&quot;conversationId&quot;:)"
             R"(&quot;42&quot;}"><visual><binding template="ToastGeneric"><text>Support</text>)"
             R"(<text>Hello</text><image placement="appLogoOverride" hint-crop="circle" )"
             R"(src="file:///C:/Users/Ann/AppData/Local/Temp/tandrell_notification_icon.png" )"
             R"(alt="Tandrell"/></binding></visual></toast>)")},
        {"markup in every field",
         {QStringLiteral("<b>Boss</b>"), QStringLiteral("</text><action content='x'/>&amp;"),
          QStringLiteral("a\"b'c<d>&"), QStringLiteral("file:///x?a=1&b=\"2\""), QStringLiteral("T&\"")},
         QStringLiteral(
             R"(<toast launch="a&quot;b&apos;c&lt;d&gt;&amp;"><visual><binding template="ToastGeneric">)"
             R"(<text>&lt;b&gt;Boss&lt;/b&gt;</text><text>&lt;/text&gt;&lt;action content=&apos;)"
             R"(x&apos;/&gt;&amp;amp;</text><image placement="appLogoOverride" hint-crop="circle" )"
             R"(src="file:///x?a=1&amp;b=&quot;2&quot;" alt="T&amp;&quot;"/></binding></visual></toast>)")},
        {"characters XML cannot carry are dropped, others kept",
         {QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0xFFFE),
          QStringLiteral("line\nnext\ttab ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800),
          QString(), QString(), QString()},
         QStringLiteral("<toast launch=\"\"><visual><binding template=\"ToastGeneric\"><text>ab</text>"
                        "<text>line\nnext\ttab ") +
             QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("</text></binding></visual></toast>")},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what tells the failing
        // rows apart.
        SCOPED_TRACE(c.name);
        // As std::string both sides are UTF-8, which GoogleTest prints as text when they differ.
        EXPECT_EQ(toastXml(c.content).toStdString(), c.xml.toStdString());
    }
}

}  // namespace
}  // namespace platform::system
