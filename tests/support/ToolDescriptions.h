// Small descriptions the command's tests share.
#pragma once

namespace cncfs::test {

// Three levels, all four access levels, several device types, text ids for some elements.
inline constexpr const char kListing[] = R"(<?xml version="1.0"?>
<root>
  <dir uuid="parts" type="NCK" attr="user" path="N:\MPF">
    <file uuid="p1" type="NCK" attr="user" path="N:\MPF\P1.MPF"/>
    <dir uuid="sub" type="NCK" attr="oem_low" path="N:\MPF\SUB">
      <file uuid="p2" type="NCK" attr="oem_low" path="N:\MPF\SUB\P2.MPF"/>
    </dir>
  </dir>
  <container uuid="usb" type="USB" attr="user" path="G:\"/>
  <file uuid="cfg" type="CF" attr="system" path="F:\cfg\machine.ini"/>
  <file uuid="log" type="RS232" path="E:\rs232\log.txt"/>
</root>
<VirtualNames>
  <parts textid="TXT_PARTS"/>
  <p1 textid="TXT_P1"/>
  <usb textid="TXT_USB"/>
</VirtualNames>
)";

// Directories in directories, with names, a text id, paths and none.
inline constexpr const char kNested[] = R"(<root>
  <dir uuid="a" type="VIRT" path="/a">
    <dir uuid="a1" type="VIRT" path="/a/a1">
      <file uuid="x" type="VIRT" path="/a/a1/x"/>
    </dir>
    <file uuid="a2" type="VIRT"/>
  </dir>
  <container uuid="b" type="VIRT"/>
</root>
<VirtualNames><a2 textid="T_A2"/></VirtualNames>
)";

}  // namespace cncfs::test
