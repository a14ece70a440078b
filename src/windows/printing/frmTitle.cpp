/*
 * Edits the ticket's header and footer lines and two print flags in the configuration's title
 * settings. Each box and check box writes into the settings as it changes. m_save is set only by
 * cmdOK_Click, and closing() passes it on, so it alone decides whether the title file is saved.
 */
#include "windows/printing/frmTitle.h"

#include "config/Configuration.h"
#include "core/TextCodec.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmTitle::frmTitle(Configuration& config, Prompter& prompter, QWidget* parent)
    : ConfigDialog(prompter, parent), m_config(config)
{
    setObjectName(QStringLiteral("frmTitle"));
    setWindowTitle(tr("TITLE"));
    TitleSettings& t = m_config.title();

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Header:"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Footer:"), this), 2, 0);
    // Box i sits in grid row i, so the Header and Footer labels at rows 0 and 2 mark where their
    // lines begin; the check boxes and OK follow at rows 4 and 5.
    for (int i = 0; i < TitleSettings::kLines; ++i) {
        auto* box = new QLineEdit(TextCodec::toDisplay(t.txtTitle[i]), this);
        box->setObjectName(QStringLiteral("txtTitle_%1").arg(i));
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 28);
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& s) {
            auto& line = m_config.title().txtTitle[i];
            line = TextCodec::fromEdited(line, s);
        });
        grid->addWidget(box, i, 1, 1, 2);
    }
    // The lambda looks up m_config.title() each time it runs instead of holding a reference taken
    // at construction.
    grid->addWidget(checkBox(this, tr("PRINT IN ROM"), QStringLiteral("chkPrint"),
                             [this]() -> quint8& { return m_config.title().chkPrint; }),
                    4, 1);
    grid->addWidget(checkBox(this, tr("LPT1"), QStringLiteral("chkLPT"),
                             [this]() -> quint8& { return m_config.title().chkLPT; }),
                    4, 2);
    auto* ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    connect(ok, &QPushButton::clicked, this, &frmTitle::cmdOK_Click);
    grid->addWidget(ok, 5, 2, Qt::AlignRight);
}

void frmTitle::cmdOK_Click()
{
    // The flag is set before close(), so closing(), reached through the close, sees it and saves;
    // every other way out leaves it false.
    m_save = true;
    close();
}

void frmTitle::closing()
{
    closeFile(m_config.titleFile(), m_save, QLatin1String(Configuration::kTitleFile));
}
