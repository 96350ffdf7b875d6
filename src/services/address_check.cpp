/*
 * Checks a send's destination before it goes out: hidden control or format characters in the
 * address or memo, and the address's form against its network's family. addressCheckNetwork
 * reduces network names to EVM names or TRC20, and a name it does not know skips the form check.
 * visibleAddress shows an address with each hidden character drawn as a replacement mark.
 */
#include "services/address_check.h"

#include "services/wallet_service.h"

#include <algorithm>

const QString kAddressHiddenCharacters =
    QStringLiteral("The address holds hidden characters. Type or paste it again.");
const QString kMemoHiddenCharacters = QStringLiteral("The memo holds hidden characters. Type or paste it again.");
const QString kLabelHiddenCharacters = QStringLiteral("The label holds hidden characters. Type or paste it again.");

AddrCheck checkAddress(const QString& text, const QString& network) {
  const QString address = text.trimmed();
  if (address.isEmpty()) return {};
  // Both forms are tried so that a mismatch can name the family the address does belong to. Any
  // network that is not EVM is checked as Tron.
  const bool evm = WalletService::isValidAddress(QStringLiteral("ERC20"), address);
  const bool tron = WalletService::isValidAddress(QStringLiteral("TRC20"), address);
  if (WalletService::isEvm(network)) {
    if (evm) return {AddrStatus::valid, {}};
    if (tron) return {AddrStatus::wrongNetwork, "TRC20 (Tron)"};
  } else {
    if (tron) return {AddrStatus::valid, {}};
    if (evm) return {AddrStatus::wrongNetwork, "EVM (0x)"};
  }
  return {AddrStatus::invalid, {}};
}

std::optional<QString> addressCheckNetwork(const QString& name) {
  const QString upper = name.trimmed().toUpper();
  if (WalletService::isEvm(upper) || upper == QLatin1String("TRC20")) return upper;
  // The token standard of BNB Smart Chain, as exchanges often name that network.
  if (upper == QLatin1String("BEP20")) return QStringLiteral("BSC");
  return std::nullopt;
}

namespace {
bool hidden(char32_t c) {
  const QChar::Category category = QChar::category(c);
  // The control and format categories hold characters that take no visible space, such as a
  // zero-width space, so an address can look right while holding them.
  return category == QChar::Other_Control || category == QChar::Other_Format;
}
}  // namespace

bool hasHiddenCharacters(const QString& text) {
  const QList<uint> points = text.toUcs4();
  return std::any_of(points.begin(), points.end(), [](uint c) { return hidden(c); });
}

QString visibleAddress(const QString& address) {
  if (!hasHiddenCharacters(address)) return address;
  QString out;
  for (const uint c : address.toUcs4()) {
    if (hidden(c))
      out.append(QChar(QChar::ReplacementCharacter));
    else
      out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
  }
  return out;
}

std::optional<QString> destinationError(const QString& address, const QString& memo, const QString& network) {
  // A blank address gives no error here, even when the memo holds hidden characters.
  if (address.trimmed().isEmpty()) return std::nullopt;
  if (hasHiddenCharacters(address)) return kAddressHiddenCharacters;
  if (hasHiddenCharacters(memo)) return kMemoHiddenCharacters;
  const std::optional<QString> known = addressCheckNetwork(network);
  // The message names the network as it was passed, not the normalised name.
  if (known && checkAddress(address, *known).status != AddrStatus::valid)
    return "That is not a valid " + network + " address.";
  return std::nullopt;
}
