'------------------------------------------------------------------
' PHONEBK.BAS
' Entries of the phone book and the routines that load, save,
' sort and search them.  The entries live in Entries(1 To EntryCount)
' and are saved to a text file, one entry a line, fields separated
' by a tab.
'------------------------------------------------------------------
Option Explicit

Type PhoneEntry
    LastName As String
    FirstName As String
    Phone As String
    Category As Integer
End Type

Global Entries() As PhoneEntry
Global EntryCount As Integer
Global DataFile As String
Global Modified As Integer
Global LastSaved As String

Declare Function GetPrivateProfileString Lib "Kernel" (ByVal lpApplicationName As String, ByVal lpKeyName As Any, ByVal lpDefault As String, ByVal lpReturnedString As String, ByVal nSize As Integer, ByVal lpFileName As String) As Integer
Declare Function WritePrivateProfileString Lib "Kernel" (ByVal lpApplicationName As String, ByVal lpKeyName As Any, ByVal lpString As Any, ByVal lplFileName As String) As Integer
Declare Function GetWindowsDirectory Lib "Kernel" (ByVal lpBuffer As String, ByVal nSize As Integer) As Integer
Declare Sub MessageBeep Lib "User" (ByVal wType As Integer)
Declare Function SendMessage Lib "User" (ByVal hWnd As Integer, ByVal wMsg As Integer, ByVal wParam As Integer, lParam As Any) As Long
Declare Function GetTickCount Lib "User" () As Long

Const INI_SECTION = "Phone Book"
Const LB_FINDSTRING = (WM_USER + 16)
Const FIELD_SEP = 9

' Adds an entry at the end of the list.  Returns its number.
Function AddEntry (ByVal LastName As String, ByVal FirstName As String, ByVal Phone As String, ByVal Category As Integer) As Integer
    EntryCount = EntryCount + 1
    ReDim Preserve Entries(1 To EntryCount) As PhoneEntry
    Entries(EntryCount).LastName = Trim$(LastName)
    Entries(EntryCount).FirstName = Trim$(FirstName)
    Entries(EntryCount).Phone = FormatPhone(Phone)
    Entries(EntryCount).Category = Category
    Modified = TRUE
    AddEntry = EntryCount
End Function

' Returns the display name of a category number.
Function CategoryName (ByVal Category As Integer) As String
    Select Case Category
        Case 0
            CategoryName = "Family"
        Case 1
            CategoryName = "Friends"
        Case 2, 3
            CategoryName = "Work"
        Case Else
            CategoryName = "Other"
    End Select
End Function

' Centres a form on the screen.
Sub CenterForm (F As Form)
    F.Left = (Screen.Width - F.Width) \ 2
    F.Top = (Screen.Height - F.Height) \ 2
End Sub

' Compares two entries by last name, then first name.
' Returns -1, 0 or 1.
Function CompareEntries (ByVal A As Integer, ByVal B As Integer) As Integer
    Dim KeyA As String, KeyB As String
    KeyA = UCase$(Entries(A).LastName & "," & Entries(A).FirstName)
    KeyB = UCase$(Entries(B).LastName & "," & Entries(B).FirstName)
    If KeyA < KeyB Then
        CompareEntries = -1
    ElseIf KeyA > KeyB Then
        CompareEntries = 1
    Else
        CompareEntries = 0
    End If
End Function

' Removes entry Index and closes the gap.
Sub DeleteEntry (ByVal Index As Integer)
    Dim i As Integer
    If Index < 1 Or Index > EntryCount Then Exit Sub
    For i = Index To EntryCount - 1
        Entries(i) = Entries(i + 1)
    Next i
    EntryCount = EntryCount - 1
    If EntryCount > 0 Then
        ReDim Preserve Entries(1 To EntryCount) As PhoneEntry
    End If
    Modified = TRUE
End Sub

' Prints every entry to the debug window.
Sub DumpEntries ()
    Dim i As Integer
    For i = 1 To EntryCount
        Debug.Print i; Entries(i).LastName; Entries(i).Phone
    Next i
End Sub

' Finds the first entry after StartAt whose name contains (or, with
' WholeName, equals) Text.  Returns 0 when there is none.
Function FindEntry (ByVal Text As String, ByVal StartAt As Integer, ByVal WholeName As Integer) As Integer
    Dim i As Integer, Candidate As String
    Text = UCase$(Trim$(Text))
    FindEntry = 0
    For i = StartAt + 1 To EntryCount
        Candidate = UCase$(Trim$(Entries(i).LastName))
        If WholeName Then
            If Candidate = Text Then
                FindEntry = i
                Exit Function
            End If
        ElseIf InStr(Candidate, Text) > 0 Then
            FindEntry = i
            Exit Function
        End If
    Next i
End Function

' Puts a phone number in the form (nnn) nnn-nnnn when it has ten digits.
Function FormatPhone (ByVal Phone As String) As String
    Dim Digits As String, i As Integer, c As String
    For i = 1 To Len(Phone)
        c = Mid$(Phone, i, 1)
        If c >= "0" And c <= "9" Then Digits = Digits & c
    Next i
    Select Case Len(Digits)
        Case 10
            FormatPhone = "(" & Left$(Digits, 3) & ") " & Mid$(Digits, 4, 3) & "-" & Right$(Digits, 4)
        Case 7
            FormatPhone = Left$(Digits, 3) & "-" & Right$(Digits, 4)
        Case Else
            FormatPhone = Trim$(Phone)
    End Select
End Function

' Full path of PHONEBK.INI in the Windows directory.
Function IniFileName () As String
    Dim Buffer As String, n As Integer
    Buffer = String$(145, 0)
    n = GetWindowsDirectory(Buffer, Len(Buffer))
    Buffer = Left$(Buffer, n)
    If Right$(Buffer, 1) <> "\" Then Buffer = Buffer & "\"
    IniFileName = Buffer & "PHONEBK.INI"
End Function

' Reads the entries of FileName.  Returns TRUE when the file was read.
Function LoadEntries (ByVal FileName As String) As Integer
    Dim f As Integer, Record As String
    Dim LastName As String, FirstName As String, Phone As String
    On Error GoTo LoadFailed
    EntryCount = 0
    f = FreeFile
    Open FileName For Input As #f
    Do While Not EOF(f)
        Line Input #f, Record
        If Len(Record) > 0 Then
            LastName = SplitField(Record)
            FirstName = SplitField(Record)
            Phone = SplitField(Record)
            If AddEntry(LastName, FirstName, Phone, Val(Record)) = 0 Then Exit Do
        End If
    Loop
    Close #f
    SortEntries
    DataFile = FileName
    Modified = FALSE
    LoadEntries = TRUE
    Exit Function

LoadFailed:
    MessageBeep MB_ICONEXCLAMATION
    MsgBox "Cannot read " & FileName & ": " & Error$, MB_ICONEXCLAMATION, "Phone Book"
    LoadEntries = FALSE
    Exit Function
End Function

' Reads a value of the [Phone Book] section of PHONEBK.INI.
Function ReadOption (ByVal Key As String, ByVal Default As String) As String
    Dim Buffer As String, n As Integer
    Buffer = String$(128, 0)
    n = GetPrivateProfileString(INI_SECTION, Key, Default, Buffer, Len(Buffer), IniFileName())
    ReadOption = Left$(Buffer, n)
End Function

' Writes every entry to FileName.
Sub SaveEntries (ByVal FileName As String)
    Dim f As Integer, i As Integer
    f = FreeFile
    Open FileName For Output As #f
    For i = 1 To EntryCount
        Print #f, Entries(i).LastName; Chr$(FIELD_SEP); Entries(i).FirstName; Chr$(FIELD_SEP); Entries(i).Phone; Chr$(FIELD_SEP); Entries(i).Category
    Next i
    Close #f
    DataFile = FileName
    Modified = FALSE
    LastSaved = Format$(Now, "yyyy-mm-dd hh:nn")
    WriteOption "LastFile", FileName
End Sub

' Selects the first list row that begins with Text.
Sub SelectByPrefix (L As ListBox, ByVal Text As String)
    Dim r As Long
    r = SendMessage(L.hWnd, LB_FINDSTRING, -1, ByVal Text)
    If r >= 0 Then L.ListIndex = r
End Sub

' Sorts the entries by name (a simple exchange sort: the lists are short).
Sub SortEntries ()
    Dim i As Integer, j As Integer
    Dim Temp As PhoneEntry
    For i = 1 To EntryCount - 1
        For j = i + 1 To EntryCount
            If CompareEntries(i, j) > 0 Then
                Temp = Entries(i)
                Entries(i) = Entries(j)
                Entries(j) = Temp
            End If
        Next j
    Next i
End Sub

' Returns the text of Record up to the first tab and cuts it off.
Function SplitField (Record As String) As String
    Dim p As Integer
    p = InStr(Record, Chr$(FIELD_SEP))
    If p = 0 Then
        SplitField = Record
        Record = ""
    Else
        SplitField = Left$(Record, p - 1)
        Record = Mid$(Record, p + 1)
    End If
End Function

' Writes a value to the [Phone Book] section of PHONEBK.INI.
Sub WriteOption (ByVal Key As String, ByVal Value As String)
    Dim n As Integer
    n = WritePrivateProfileString(INI_SECTION, Key, Value, IniFileName())
End Sub
