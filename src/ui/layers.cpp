/*
 * Keeps a root's tagged children stacked by level. place tags a child with a level property;
 * restack raises every tagged child in ascending level order, so higher levels end above lower
 * ones.
 */
#include "ui/layers.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {
const char* const kLevel = "tavlen_layer_level";
}

namespace Layers {
void place(QWidget* root, QWidget* w, int level) {
  if (w->parentWidget() != root) w->setParent(root);
  w->setProperty(kLevel, level);
  restack(root);
}

void restack(QWidget* root) {
  std::vector<QWidget*> kids;
  for (QObject* o : root->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && w->property(kLevel).isValid()) kids.push_back(w);
  // Stable: equal levels keep their current order (the newest raised stays on top).
  std::stable_sort(kids.begin(), kids.end(), [](QWidget* a, QWidget* b) {
    return a->property(kLevel).toInt() < b->property(kLevel).toInt();
  });
  // Raised lowest first, so the highest level ends topmost; untagged children fall below every
  // tagged one.
  for (QWidget* w : kids) w->raise();
}

QWidget* rootOf(const QWidget* w) { return w ? w->window() : nullptr; }
}  // namespace Layers
