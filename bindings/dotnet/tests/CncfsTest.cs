// Tests of the C# binding: listings through it give exactly the records the cncfs command prints
// with --json, and loads, disposal and errors behave as documented.
//
//     mcs -out:CncfsTest.exe bindings/dotnet/Cncfs.cs bindings/dotnet/tests/CncfsTest.cs
//     mono CncfsTest.exe PROJECT_DIR
//
// The library must be findable as libcncfs.so (scripts/test-dotnet.sh sets LD_LIBRARY_PATH);
// CNCFS_TOOL may name the cncfs command, which is otherwise PROJECT_DIR/build/default/tools/cncfs.
// Exits 1 when a check fails, printing what differed.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Text;
using Cncfs;

static class CncfsTest
{
    static string project, tool, controller, driveMap;
    static int passed, failed;

    static int Main(string[] args)
    {
        project = Path.GetFullPath(args.Length > 0 ? args[0] : ".");
        tool = Environment.GetEnvironmentVariable("CNCFS_TOOL") ??
               Path.Combine(project, "build/default/tools/cncfs");
        controller = Path.Combine(project, "examples/controller.xml");
        driveMap = Path.Combine(project, "examples/drives.map");

        foreach (var level in new[] { 0, 3 })
            foreach (var map in new[] { driveMap, null })
                Run("listing at level " + level +
                        (map == null ? ", built-in table" : ", drives.map"),
                    () => ListingMatchesCommand(level, map));
        Run("dispose unloads", DisposeUnloads);
        Run("a later load replaces the earlier", LaterLoadReplaces);
        Run("load errors", LoadErrors);
        Run("unknown ids and elements without children", ChildrenOfOddIds);
        Run("ids that are not UTF-8 find their element", IdsThatAreNotUtf8);

        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }

    static void Run(string name, Action test)
    {
        NativeMethods.UnLoad();
        Description.Level = (int)AccessLevel.User;
        try
        {
            test();
            ++passed;
            Console.WriteLine("ok   " + name);
        }
        catch (Exception e)
        {
            ++failed;
            Console.WriteLine("FAIL " + name + ": " + e.Message);
            if (!(e is CheckFailed)) Console.WriteLine(e);
        }
        finally
        {
            NativeMethods.UnLoad();
            Description.Level = (int)AccessLevel.User;
        }
    }

    class CheckFailed : Exception
    {
        public CheckFailed(string message) : base(message) { }
    }

    static void Check(bool condition, string what)
    {
        if (!condition) throw new CheckFailed(what);
    }

    static void Equal(object expected, object actual, string what)
    {
        if (!Equals(expected, actual))
            throw new CheckFailed(what + ": expected " + Show(expected) + ", got " + Show(actual));
    }

    static string Show(object value)
    {
        return value == null ? "null" : value is string ? "\"" + value + "\"" : value.ToString();
    }

    static T Throws<T>(Action action, string what) where T : Exception
    {
        try
        {
            action();
        }
        catch (T e)
        {
            return e;
        }
        catch (Exception e)
        {
            throw new CheckFailed(what + ": expected " + typeof(T).Name + ", got " +
                                  e.GetType().Name + ": " + e.Message);
        }
        throw new CheckFailed(what + ": expected " + typeof(T).Name + ", nothing was thrown");
    }

    // --- The listings: the binding's against the command's ---

    // The record's JSON members as the command names them, and the same field of an Element.
    static readonly KeyValuePair<string, Func<Element, object>>[] Fields = {
        Field("id", e => e.Id),
        Field("name", e => e.Name),
        Field("textId", e => e.TextId),
        Field("path", e => e.Path),
        Field("logicalPath", e => e.LogicalPath),
        Field("accessLevel", e => (long)(int)e.AccessLevel),
        Field("deviceType", e => (long)(int)e.DeviceType),
        Field("kind", e => (long)(int)e.Kind),
    };

    static KeyValuePair<string, Func<Element, object>> Field(string member,
                                                             Func<Element, object> get)
    {
        return new KeyValuePair<string, Func<Element, object>>(member, get);
    }

    // Walks a listing breadth-first: the top level (key null), then each directory's children,
    // each id once, as list(id) gives them.
    static List<KeyValuePair<string, List<T>>> Walk<T>(Func<string, List<T>> list,
                                                      Func<T, string> directoryId)
    {
        var listings = new List<KeyValuePair<string, List<T>>>();
        var seen = new HashSet<string>();
        var pending = new Queue<string>();
        pending.Enqueue(null);
        while (pending.Count > 0)
        {
            var listed = pending.Dequeue();
            var items = list(listed);
            listings.Add(new KeyValuePair<string, List<T>>(listed, items));
            foreach (var item in items)
            {
                var id = directoryId(item);
                if (id != null && seen.Add(id)) pending.Enqueue(id);
            }
        }
        return listings;
    }

    static void ListingMatchesCommand(int level, string map)
    {
        var options = new List<string> { "--description", controller, "--level", level.ToString() };
        if (map != null) options.AddRange(new[] { "--drive-map", map });
        var expected = Walk(listed => {
            var arguments = new List<string> { "ls" };
            if (listed != null) arguments.Add(listed);
            arguments.AddRange(options);
            arguments.Add("--json");
            return ((List<object>)Json.Parse(Command(arguments)))
                .Cast<Dictionary<string, object>>().ToList();
        }, record => (long)record["kind"] == 1 ? (string)record["id"] : null);

        Description.Level = level;
        Equal(level, Description.Level, "Level");
        List<KeyValuePair<string, List<Element>>> actual;
        using (var description = Description.Load(controller, map))
            actual = Walk(listed => (listed == null ? description.Roots()
                                                    : description.Children(listed)).ToList(),
                          element => element.IsDirectory ? element.Id : null);

        Check(expected.Count > 1, "the command listed no directory");
        Equal(string.Join(" ", expected.Select(l => l.Key ?? "ROOT")),
              string.Join(" ", actual.Select(l => l.Key ?? "ROOT")), "the listings walked");
        for (int l = 0; l < expected.Count; ++l)
        {
            var where = "listing of " + (expected[l].Key ?? "ROOT");
            var records = expected[l].Value;
            var elements = actual[l].Value;
            Equal(records.Count, elements.Count, where + ": count");
            for (int i = 0; i < records.Count; ++i)
            {
                foreach (var field in Fields)
                    Equal(records[i][field.Key], field.Value(elements[i]),
                          where + ", record " + i + ", " + field.Key);
                // The one member an Element leaves out.
                Equal("", records[i]["spare"], where + ", record " + i + ", spare");
            }
        }
    }

    // Runs the cncfs command; its standard output decoded as UTF-8, as the binding decodes the
    // library's texts.
    static string Command(IEnumerable<string> arguments)
    {
        var start = new ProcessStartInfo(tool, string.Join(" ", arguments.Select(Quote))) {
            UseShellExecute = false,
            RedirectStandardOutput = true,
        };
        using (var process = Process.Start(start))
        using (var output = new MemoryStream())
        {
            process.StandardOutput.BaseStream.CopyTo(output);
            process.WaitForExit();
            if (process.ExitCode != 0)
                throw new CheckFailed("cncfs " + start.Arguments + " exited with " +
                                      process.ExitCode);
            return Element.Text.GetString(output.ToArray());
        }
    }

    static string Quote(string argument)
    {
        return "\"" + argument.Replace("\\", "\\\\").Replace("\"", "\\\"") + "\"";
    }

    // --- The state: loads, disposal, errors ---

    static int RootResult()
    {
        IntPtr array = IntPtr.Zero;
        int count = 0;
        int code = NativeMethods.GetRootElements(ref array, ref count);
        if (array != IntPtr.Zero) NativeMethods.ReleaseElementArray(ref array, count);
        return code;
    }

    static void DisposeUnloads()
    {
        var description = Description.Load(controller, driveMap);
        Check(description.IsLoaded, "loaded");
        Check(description.Roots().Count > 0, "roots listed while loaded");
        description.Dispose();
        Check(!description.IsLoaded, "not loaded after Dispose");
        Equal(-1, RootResult(), "GetRootElements after Dispose");
        Equal(-1, Throws<NotLoadedException>(() => description.Roots(), "Roots after Dispose").Code,
              "code");
        const string Directory = "{1A2B0001-0000-4000-8000-000000000001}";
        Throws<NotLoadedException>(() => description.Children(Directory), "Children after Dispose");
        description.Dispose();  // a second time does nothing
    }

    static void LaterLoadReplaces()
    {
        var first = Description.Load(controller, driveMap);
        var second = Description.Load(controller);
        Check(!first.IsLoaded && second.IsLoaded, "only the later load is loaded");
        Throws<NotLoadedException>(() => first.Roots(), "Roots of the replaced description");
        first.Dispose();  // leaves the later load alone
        Check(second.Roots().Count > 0, "the later load lists after the earlier one is disposed");

        // A failed load replaces too.
        Throws<LoadException>(() => Description.Load(Path.Combine(project, "missing.xml")), "load");
        Check(!second.IsLoaded, "replaced by a failed load");
        Equal(-1, RootResult(), "GetRootElements after a failed load");
    }

    static void LoadErrors()
    {
        var missing = Path.Combine(project, "examples/missing.xml");
        var e = Throws<LoadException>(() => Description.Load(missing), "missing description");
        Equal(0, e.Code, "code");
        Equal(missing, e.Path, "path");
        Check(e is CncfsException, "a CncfsException");

        // A drive map that cannot be opened throws before anything is loaded: the earlier load
        // stays.
        using (var loaded = Description.Load(controller, driveMap))
        {
            Throws<FileNotFoundException>(() => Description.Load(controller, missing),
                                          "missing drive map");
            Check(loaded.IsLoaded, "the earlier load stays");
        }

        // Nothing visible is an empty list, not an error.
        using (var description = Description.Load(WriteDescription(
                   "<dir uuid=\"D1\" type=\"CF\" attr=\"system\" path=\"F:\\a\"/>")))
            Equal(0, description.Roots().Count, "roots at level 3 of a system-only description");
    }

    static void ChildrenOfOddIds()
    {
        using (var description = Description.Load(controller, driveMap))
        {
            foreach (var id in new[] { "{00000000-0000-0000-0000-000000000000}", "", "no braces" })
            {
                var e = Throws<UnknownElementException>(() => description.Children(id),
                                                        "id " + Show(id));
                Equal(-1, e.Code, "code for " + Show(id));
                Equal(id, e.Id, "id of the exception");
            }
            Throws<ArgumentException>(() => description.Children("{a\0b}"), "id with a NUL");
            var file = Walk(listed => (listed == null ? description.Roots()
                                                      : description.Children(listed)).ToList(),
                            element => element.IsDirectory ? element.Id : null)
                .SelectMany(l => l.Value).First(element => element.IsFile);
            Equal(0, description.Children(file).Count, "children of a file");
        }
    }

    static void IdsThatAreNotUtf8()
    {
        // The byte 0xe4 alone is not UTF-8.
        var path = WriteDescription(
            "<dir uuid=\"D\u00e4\" type=\"CF\" path=\"F:\\\u00e4rger\">" +
            "<file uuid=\"F3\" type=\"CF\" path=\"F:\\\u00e4rger\\z\"/></dir>");
        using (var description = Description.Load(path))
        {
            var directory = description.Roots().Single();
            Equal("{D\ufffd}", directory.Id, "id decoded");
            Equal("\ufffdrger", directory.Name, "name decoded");
            Equal("{F3}", description.Children(directory).Single().Id,
                  "child found through the element");
            // The decoded text no longer names it.
            Throws<UnknownElementException>(() => description.Children(directory.Id),
                                            "child found through the decoded id");
        }
    }

    // Writes a small description whose characters below 256 are written as single bytes, so that
    // any byte can be given; returns its path.
    static string WriteDescription(string body)
    {
        var path = Path.Combine(Path.GetTempPath(),
                                "cncfs-test-" + Guid.NewGuid().ToString("N") + ".xml");
        var text = "<root>\n" + body + "\n</root>\n";
        File.WriteAllBytes(path, Encoding.GetEncoding("iso-8859-1").GetBytes(text));
        AppDomain.CurrentDomain.ProcessExit += (sender, e) => File.Delete(path);
        return path;
    }

    // --- A small JSON reader: objects as dictionaries, arrays as lists, strings, numbers as long
    // (or double), true, false and null. Throws on anything else. ---

    static class Json
    {
        public static object Parse(string text)
        {
            int at = 0;
            var value = Value(text, ref at);
            Space(text, ref at);
            if (at != text.Length) throw Error(text, at);
            return value;
        }

        static Exception Error(string text, int at)
        {
            return new CheckFailed("the command's JSON is not valid at offset " + at);
        }

        static void Space(string text, ref int at)
        {
            while (at < text.Length && " \t\r\n".IndexOf(text[at]) >= 0) ++at;
        }

        static void Expect(string text, ref int at, char c)
        {
            Space(text, ref at);
            if (at >= text.Length || text[at] != c) throw Error(text, at);
            ++at;
        }

        static object Value(string text, ref int at)
        {
            Space(text, ref at);
            if (at >= text.Length) throw Error(text, at);
            char c = text[at];
            if (c == '{')
            {
                var members = new Dictionary<string, object>();
                ++at;
                Space(text, ref at);
                if (at < text.Length && text[at] == '}') { ++at; return members; }
                while (true)
                {
                    Space(text, ref at);
                    if (at >= text.Length || text[at] != '"') throw Error(text, at);
                    var key = String(text, ref at);
                    Expect(text, ref at, ':');
                    members.Add(key, Value(text, ref at));
                    Space(text, ref at);
                    if (at < text.Length && text[at] == ',') { ++at; continue; }
                    Expect(text, ref at, '}');
                    return members;
                }
            }
            if (c == '[')
            {
                var items = new List<object>();
                ++at;
                Space(text, ref at);
                if (at < text.Length && text[at] == ']') { ++at; return items; }
                while (true)
                {
                    items.Add(Value(text, ref at));
                    Space(text, ref at);
                    if (at < text.Length && text[at] == ',') { ++at; continue; }
                    Expect(text, ref at, ']');
                    return items;
                }
            }
            if (c == '"') return String(text, ref at);
            foreach (var word in new[] { "true", "false", "null" })
                if (string.CompareOrdinal(text, at, word, 0, word.Length) == 0)
                {
                    at += word.Length;
                    return word == "null" ? null : (object)(word == "true");
                }
            int start = at;
            while (at < text.Length && "+-0123456789.eE".IndexOf(text[at]) >= 0) ++at;
            var number = text.Substring(start, at - start);
            long integer;
            double real;
            if (long.TryParse(number, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture,
                              out integer))
                return integer;
            if (double.TryParse(number, NumberStyles.Float, CultureInfo.InvariantCulture, out real))
                return real;
            throw Error(text, start);
        }

        static string String(string text, ref int at)
        {
            var result = new StringBuilder();
            ++at;  // the opening quote
            while (true)
            {
                if (at >= text.Length) throw Error(text, at);
                char c = text[at++];
                if (c == '"') return result.ToString();
                if (c < ' ') throw Error(text, at - 1);
                if (c != '\\') { result.Append(c); continue; }
                if (at >= text.Length) throw Error(text, at);
                char e = text[at++];
                switch (e)
                {
                case '"': case '\\': case '/': result.Append(e); break;
                case 'b': result.Append('\b'); break;
                case 'f': result.Append('\f'); break;
                case 'n': result.Append('\n'); break;
                case 'r': result.Append('\r'); break;
                case 't': result.Append('\t'); break;
                case 'u':
                    int code;
                    if (at + 4 > text.Length ||
                        !int.TryParse(text.Substring(at, 4), NumberStyles.AllowHexSpecifier,
                                      CultureInfo.InvariantCulture, out code))
                        throw Error(text, at);
                    result.Append((char)code);
                    at += 4;
                    break;
                default: throw Error(text, at - 1);
                }
            }
        }
    }
}
