#include "toolMain.h"

namespace {

// A plain clickable button without icon, menu or tag.
platform::ToolbarButton *makeButton(platform::ToolbarButton *&slot, QObject *owner, const char *name,
                                    const QString &caption, const QString &tooltip)
{
    slot = new platform::ToolbarButton(owner);
    slot->setName(QString::fromLatin1(name));
    slot->setCaption(caption);
    slot->setEnabled(true);
    slot->setButtonStyle(0);
    slot->setTooltip(tooltip);
    return slot;
}

} // namespace

toolMain::toolMain()
{
    Constructor();
}

void toolMain::Constructor()
{
    // The captions are blank on purpose: an ordinary space and a no-break
    // space, so the two items never read the same.
    AddButton(makeButton(toolREMOVE, this, "toolREMOVE", QStringLiteral(" "),
                         QString::fromUtf16(u"Kliknij, aby usunąć wszystkie twarde spacje z\u00A0tekstu.")));
    AddButton(makeButton(toolDOIT, this, "toolDOIT", QString::fromUtf16(u"\u00A0"),
                         QString::fromUtf16(u"Kliknij, aby automatycznie przetworzyć tekst zgodnie "
                                            u"z\u00A0ustawieniami na pasku bocznym.")));
}
