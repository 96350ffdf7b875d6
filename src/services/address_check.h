#pragma once
#include <QString>
#include <optional>

// What a typed destination address looks like for a network.
enum class AddrStatus { empty, valid, wrongNetwork, invalid };

struct AddrCheck {
  AddrStatus status = AddrStatus::empty;
  QString family;  // "TRC20 (Tron)" or "EVM (0x)" for an address of the other family
  bool operator==(const AddrCheck&) const = default;
};

// Checks the trimmed text against the two address families the sends know: EVM networks take
// 0x addresses, every other network Tron ones.
AddrCheck checkAddress(const QString& text, const QString& network);

// The network whose address form checkAddress knows, for a network as an exchange names it
// ("TRC20", "ERC20", "BEP20", "BSC", …); nothing for a network of another form, which is left to
// the exchange to judge.
std::optional<QString> addressCheckNetwork(const QString& name);

// Whether the text holds control or format characters (Unicode Cc and Cf: bidirectional
// overrides and isolates, zero-width characters, …), which make an address read differently
// from what is sent.
bool hasHiddenCharacters(const QString& text);
extern const QString kAddressHiddenCharacters;  // "The address holds hidden characters. Type or paste it again."
// The same for the text typed beside an address: each names the field that holds them.
extern const QString kMemoHiddenCharacters;   // "The memo holds hidden characters. Type or paste it again."
extern const QString kLabelHiddenCharacters;  // "The label holds hidden characters. Type or paste it again."

// The address as it may be drawn: each hidden character replaced by U+FFFD, so that what is drawn
// shows everything that is there and nothing reorders it.
QString visibleAddress(const QString& address);

// Why a typed destination address (and its memo) for a network as an exchange names it cannot be
// sent: hidden characters in either (the address's message first, else the memo's), or an address
// not of the network's form where addressCheckNetwork knows it. Nothing for an empty address (the
// caller asks for one), nothing when it may be sent.
std::optional<QString> destinationError(const QString& address, const QString& memo, const QString& network);
