// The consignment-defaults form's logic over the data module's class table.
#include "mail_classes.h"

#include "data_module.h"

namespace veldrin {

ClassDefaultsEditor::ClassDefaultsEditor(Dm &dm) : m_dm(dm)
{
    Dataset &classes = m_dm.cdsPostalClass;
    if (!classes.isOpen())
        classes.open(m_dm.db());
    classes.setIndexFieldNames(QStringLiteral("序號"));
    setPage(0);
}

void ClassDefaultsEditor::setPage(int page)
{
    m_page = page < 0 || page > 2 ? 0 : page;
    Dataset &classes = m_dm.cdsPostalClass;
    if (classes.isEditing())
        classes.post();
    classes.applyFilter(classDefaultsPageFilter(m_page));
    classes.first();
}

int ClassDefaultsEditor::currentClass() const
{
    const Dataset &classes = m_dm.cdsPostalClass;
    if (!classes.isOpen() || classes.isEmpty())
        return -1;
    return classes.integer(QStringLiteral("序號"));
}

ClassDefaultsView ClassDefaultsEditor::currentView() const
{
    const int cls = currentClass();
    if (cls < 0)
        return {};
    return classDefaultsView(cls, m_dm.cdsPostalClass.integer(QStringLiteral("郵件種類小")));
}

QVariant ClassDefaultsEditor::value(const QString &field) const
{
    if (currentClass() < 0)
        return {};
    return m_dm.cdsPostalClass.value(field);
}

void ClassDefaultsEditor::setValue(const QString &field, const QVariant &value)
{
    Dataset &classes = m_dm.cdsPostalClass;
    if (currentClass() < 0)
        return;
    if (!classes.isEditing())
        classes.edit();
    classes.setValue(field, value);
    classes.post();
}

bool ClassDefaultsEditor::close()
{
    Dataset &classes = m_dm.cdsPostalClass;
    classes.setFiltered(false);
    classes.setFilter(QString());
    return m_dm.SaveChanges(classes);
}

} // namespace veldrin
