// cncfs for C#: the six functions of the library as they are exported, and a safe layer that
// loads a description, sets the access level and lists elements as immutable managed records.
// One source file: add it to the host's project; the library itself (cncfs.dll on Windows,
// libcncfs.so on Linux) must be where the runtime's loader finds it.
//
// Copyright (c) 2026-2027 the cncfs developers. Licensed under the MIT licence, whose text is the
// file LICENSE of the cncfs sources.
// SPDX-License-Identifier: MIT
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Cncfs
{
    /// <summary>One record as the library hands it out (the C struct <c>ElementInfo</c>): six
    /// pointers to NUL-terminated texts and three integers. On a 32-bit process it is 36
    /// bytes.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct ElementInfo
    {
        /// <summary><c>"{" + uuid + "}"</c>.</summary>
        public IntPtr id;
        /// <summary>The last component of the element's path.</summary>
        public IntPtr name;
        /// <summary>Always empty.</summary>
        public IntPtr spare;
        /// <summary>The element's text id for display; empty when it has none.</summary>
        public IntPtr textId;
        /// <summary>Where the element lives on the controller.</summary>
        public IntPtr path;
        /// <summary><c>"/" + text id</c> for each level from the top-level element down.</summary>
        public IntPtr logicalPath;
        /// <summary>0 system, 1 oem_high, 2 oem_low, 3 user, 7 none given.</summary>
        public int accessLevel;
        /// <summary>0 VIRT or other, 1 CF, 2 USB, 3 NCK, 4 PLC, 5 RS232.</summary>
        public int deviceType;
        /// <summary>1 directory, 2 file.</summary>
        public int kind;
    }

    /// <summary>The six functions of the library, as <c>cncfs.h</c> declares them (cdecl).
    /// The runtime resolves <c>"cncfs"</c> to <c>cncfs.dll</c> on Windows and to
    /// <c>libcncfs.so</c> on Linux. Prefer <see cref="Description"/>, which gives every array
    /// back and turns results into exceptions.</summary>
    public static class NativeMethods
    {
        const string Library = "cncfs";

        /// <summary>The visible children of the element whose id <c>*id</c> names. 0 with a new
        /// array of <paramref name="count"/> records; 0 with count 0 and
        /// <paramref name="records"/> untouched when it has no visible child; -1 when nothing is
        /// loaded or no element has the id. <paramref name="id"/> points to a pointer to the
        /// NUL-terminated id bytes.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int GetElements(ref IntPtr id, ref IntPtr records, ref int count);

        /// <summary>The visible top-level elements: 0 with a new array of
        /// <paramref name="count"/> records, or -1 (nothing loaded or nothing visible) with
        /// <paramref name="records"/> untouched.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int GetRootElements(ref IntPtr records, ref int count);

        /// <summary>Replaces the state by the description at
        /// <paramref name="descriptionPath"/> with the drive-map file at
        /// <paramref name="driveMapPath"/>, or the built-in drive table when it is null. 1 when
        /// loaded, 0 when not. The paths go out as the C runtime's narrow file functions read
        /// them: the ANSI code page on Windows, UTF-8 elsewhere; a character the code page
        /// cannot hold throws instead of naming another file.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi,
                   BestFitMapping = false, ThrowOnUnmappableChar = true)]
        public static extern byte LoadXML([MarshalAs(UnmanagedType.LPStr)] string descriptionPath,
                                          [MarshalAs(UnmanagedType.LPStr)] string driveMapPath);

        /// <summary>Frees an array a query handed out, with the texts of its first
        /// <paramref name="count"/> records, and sets <paramref name="records"/> to null. 0, or
        /// -1 when there is no array.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int ReleaseElementArray(ref IntPtr records, int count);

        /// <summary>Sets the access level of later queries; returns it.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int SetAccLvl(int level);

        /// <summary>Releases the state; the access level stays. Always 1.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte UnLoad();
    }

    /// <summary>The access levels of <see cref="Description.Level"/> and of the records; lower
    /// is more privileged.</summary>
    public enum AccessLevel
    {
        /// <summary>0.</summary>
        System = 0,
        /// <summary>1.</summary>
        OemHigh = 1,
        /// <summary>2.</summary>
        OemLow = 2,
        /// <summary>3, the library's level until one is set.</summary>
        User = 3,
        /// <summary>7: an element without a level, visible at every level.</summary>
        None = 7,
    }

    /// <summary>The device types of the records.</summary>
    public enum DeviceType
    {
        /// <summary>0, also every type without a number of its own.</summary>
        Virt = 0,
        /// <summary>1.</summary>
        CF = 1,
        /// <summary>2.</summary>
        Usb = 2,
        /// <summary>3.</summary>
        Nck = 3,
        /// <summary>4.</summary>
        Plc = 4,
        /// <summary>5.</summary>
        RS232 = 5,
    }

    /// <summary>The kinds of the records.</summary>
    public enum ElementKind
    {
        /// <summary>1: a directory or container, which may have children.</summary>
        Directory = 1,
        /// <summary>2.</summary>
        File = 2,
    }

    /// <summary>A failure of the library or of this binding. <see cref="Code"/> is the result
    /// the library function gave.</summary>
    public class CncfsException : Exception
    {
        /// <summary>The library's result code.</summary>
        public int Code { get; private set; }

        /// <summary>An error with a message and the library's result code.</summary>
        public CncfsException(string message, int code) : base(message) { Code = code; }
    }

    /// <summary><c>LoadXML</c> returned 0 (<see cref="CncfsException.Code"/>): the description
    /// could not be opened, read or parsed. Nothing is loaded then.</summary>
    public class LoadException : CncfsException
    {
        /// <summary>The description file as given.</summary>
        public string Path { get; private set; }

        /// <summary>The failed load of <paramref name="path"/>.</summary>
        public LoadException(string path, int code)
            : base("the library did not load the description '" + path +
                   "': it cannot be opened, read or parsed (LoadXML returned " + code + ")", code)
        {
            Path = path;
        }
    }

    /// <summary>A listing through a <see cref="Description"/> that was disposed or replaced by
    /// a later load. <see cref="CncfsException.Code"/> is -1, what the library answers when
    /// nothing is loaded.</summary>
    public class NotLoadedException : CncfsException
    {
        /// <summary>An error about the description file <paramref name="path"/>.</summary>
        public NotLoadedException(string path)
            : base("the description '" + path + "' is no longer loaded: it was disposed or " +
                   "replaced by a later load", -1) { }
    }

    /// <summary><c>GetElements</c> returned -1 (<see cref="CncfsException.Code"/>) although a
    /// description is loaded: no element has the id.</summary>
    public class UnknownElementException : CncfsException
    {
        /// <summary>The id asked for.</summary>
        public string Id { get; private set; }

        /// <summary>No element has <paramref name="id"/>.</summary>
        public UnknownElementException(string id, int code)
            : base("no element has the id '" + id + "' (GetElements returned " + code + ")", code)
        {
            Id = id;
        }
    }

    /// <summary>One listed element, copied out of the library's record; texts decoded as UTF-8.
    /// The record's <c>spare</c> text is always empty and is left out.</summary>
    public sealed class Element
    {
        // The id's bytes as the library gave them: Children(Element) passes them back
        // unchanged, so an id that is not valid UTF-8 still finds its element.
        readonly byte[] idBytes;

        internal Element(ElementInfo record)
        {
            idBytes = Bytes(record.id);
            Id = Text.GetString(idBytes);
            Name = Text.GetString(Bytes(record.name));
            TextId = Text.GetString(Bytes(record.textId));
            Path = Text.GetString(Bytes(record.path));
            LogicalPath = Text.GetString(Bytes(record.logicalPath));
            AccessLevel = (AccessLevel)record.accessLevel;
            DeviceType = (DeviceType)record.deviceType;
            Kind = (ElementKind)record.kind;
        }

        /// <summary>How the library's texts are decoded (invalid bytes become U+FFFD).</summary>
        public static readonly Encoding Text = new UTF8Encoding(false, false);

        /// <summary><c>"{" + uuid + "}"</c>: what <see cref="Description.Children(string)"/>
        /// takes.</summary>
        public string Id { get; private set; }
        /// <summary>The last component of the element's path.</summary>
        public string Name { get; private set; }
        /// <summary>The text id for display; empty when the element has none.</summary>
        public string TextId { get; private set; }
        /// <summary>Where the element lives on the controller.</summary>
        public string Path { get; private set; }
        /// <summary><c>"/" + text id</c> for each level from the top-level element down.</summary>
        public string LogicalPath { get; private set; }
        /// <summary>The element's level (a value outside the enum is kept as the library gave
        /// it).</summary>
        public AccessLevel AccessLevel { get; private set; }
        /// <summary>The device type.</summary>
        public DeviceType DeviceType { get; private set; }
        /// <summary>Directory or file.</summary>
        public ElementKind Kind { get; private set; }
        /// <summary>Whether the element is a directory (or container), which may have
        /// children.</summary>
        public bool IsDirectory { get { return Kind == ElementKind.Directory; } }
        /// <summary>Whether the element is a file.</summary>
        public bool IsFile { get { return Kind == ElementKind.File; } }

        internal byte[] IdBytes { get { return idBytes; } }

        /// <summary>The id, kind and path.</summary>
        public override string ToString()
        {
            return Id + " " + Kind + " " + Path;
        }

        static byte[] Bytes(IntPtr text)
        {
            if (text == IntPtr.Zero) return new byte[0];
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return bytes;
        }
    }

    /// <summary>A description loaded into the library. The library keeps one state per process:
    /// a later <see cref="Load"/> replaces the earlier one (also when it fails), and the replaced
    /// Description then throws <see cref="NotLoadedException"/>; disposing a replaced one leaves
    /// the newer load alone. Calls may come from any thread; they run one at a time.</summary>
    /// <example><code>
    /// Description.Level = (int)AccessLevel.User;
    /// using (var description = Description.Load("controller.xml", "drives.map"))
    ///     foreach (var element in description.Roots())
    ///         Console.WriteLine(element.Id + " " + element.Path);
    /// </code></example>
    public sealed class Description : IDisposable
    {
        static readonly object Lock = new object();
        static Description current;
        static int level = (int)AccessLevel.User;

        /// <summary>The description file, as given to <see cref="Load"/>.</summary>
        public string Path { get; private set; }
        /// <summary>The drive-map file, or null for the built-in drive table.</summary>
        public string DriveMap { get; private set; }

        Description(string path, string driveMap)
        {
            Path = path;
            DriveMap = driveMap;
        }

        /// <summary>Loads a description file (XML text, or the binary form when its name ends in
        /// ".kvx") with a drive-map file, or the library's built-in drive table when
        /// <paramref name="driveMap"/> is null. Replaces whatever was loaded before. Throws
        /// <see cref="LoadException"/> (code 0) when the library does not load it, and
        /// <see cref="FileNotFoundException"/> or another <see cref="IOException"/> before
        /// anything is loaded when the drive-map file cannot be opened (the library would load
        /// the description with no drive map at all).</summary>
        public static Description Load(string path, string driveMap = null)
        {
            if (path == null) throw new ArgumentNullException("path");
            if (driveMap != null) using (File.OpenRead(driveMap)) { }
            var loaded = new Description(path, driveMap);
            lock (Lock)
            {
                current = null;
                byte code = NativeMethods.LoadXML(path, driveMap);
                if (code != 1) throw new LoadException(path, code);
                current = loaded;
            }
            return loaded;
        }

        /// <summary>The access level of later listings: an element is visible when its level is
        /// at least this one (see <see cref="AccessLevel"/>). 3 until set; it stays across loads.
        /// The getter gives what this binding last set.</summary>
        public static int Level
        {
            get { lock (Lock) return level; }
            set { lock (Lock) level = NativeMethods.SetAccLvl(value); }
        }

        /// <summary>Whether this is the library's current state: loaded, and neither disposed
        /// nor replaced.</summary>
        public bool IsLoaded { get { lock (Lock) return current == this; } }

        /// <summary>The visible top-level elements, in the library's order; empty when the level
        /// sees none.</summary>
        public IList<Element> Roots()
        {
            lock (Lock)
            {
                Check();
                int code;
                var records = Take(out code, (ref IntPtr array, ref int count) =>
                                                 NativeMethods.GetRootElements(ref array,
                                                                               ref count));
                if (code == -1) return records;  // something is loaded, so nothing is visible
                if (code != 0) throw new CncfsException("GetRootElements returned " + code, code);
                return records;
            }
        }

        /// <summary>The visible children of the element with the id <paramref name="id"/>
        /// (<c>"{uuid}"</c>, braces included), in the library's order; empty for a file or a
        /// directory without visible children. Throws <see cref="UnknownElementException"/>
        /// when no element has the id.</summary>
        public IList<Element> Children(string id)
        {
            if (id == null) throw new ArgumentNullException("id");
            return Children(Element.Text.GetBytes(id), id);
        }

        /// <summary>The visible children of <paramref name="element"/>, found by the exact id
        /// bytes the library gave (see <see cref="Children(string)"/>).</summary>
        public IList<Element> Children(Element element)
        {
            if (element == null) throw new ArgumentNullException("element");
            return Children(element.IdBytes, element.Id);
        }

        IList<Element> Children(byte[] idBytes, string id)
        {
            if (Array.IndexOf(idBytes, (byte)0) >= 0)
                throw new ArgumentException("the id holds a NUL character", "id");
            IntPtr buffer = Marshal.AllocHGlobal(idBytes.Length + 1);
            try
            {
                Marshal.Copy(idBytes, 0, buffer, idBytes.Length);
                Marshal.WriteByte(buffer, idBytes.Length, 0);
                IntPtr text = buffer;  // passed by reference: what is freed stays apart
                lock (Lock)
                {
                    Check();
                    int code;
                    var records = Take(out code, (ref IntPtr array, ref int count) =>
                                                     NativeMethods.GetElements(ref text, ref array,
                                                                               ref count));
                    if (code == -1) throw new UnknownElementException(id, code);
                    if (code != 0)
                        throw new CncfsException("GetElements returned " + code + " for the id '" +
                                                 id + "'", code);
                    return records;
                }
            }
            finally
            {
                Marshal.FreeHGlobal(buffer);
            }
        }

        /// <summary>Unloads the description when it is still the current state; otherwise does
        /// nothing. May be called more than once.</summary>
        public void Dispose()
        {
            lock (Lock)
            {
                if (current != this) return;
                NativeMethods.UnLoad();
                current = null;
            }
        }

        void Check()
        {
            if (current != this) throw new NotLoadedException(Path);
        }

        delegate int Query(ref IntPtr array, ref int count);

        // Runs a query that may hand out an array and copies its records out; the array is given
        // back whatever happens while copying.
        static IList<Element> Take(out int code, Query query)
        {
            IntPtr array = IntPtr.Zero;
            int count = 0;
            var records = new List<Element>();
            code = query(ref array, ref count);
            try
            {
                if (code == 0 && array != IntPtr.Zero)
                {
                    int size = Marshal.SizeOf(typeof(ElementInfo));
                    for (int i = 0; i < count; ++i)
                    {
                        var record = (ElementInfo)Marshal.PtrToStructure(
                            new IntPtr(array.ToInt64() + (long)i * size), typeof(ElementInfo));
                        records.Add(new Element(record));
                    }
                }
            }
            finally
            {
                if (array != IntPtr.Zero) NativeMethods.ReleaseElementArray(ref array, count);
            }
            return records.AsReadOnly();
        }
    }
}
