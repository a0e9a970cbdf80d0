Attribute VB_Name = "modInventory"
'------------------------------------------------------------------
' INVENTRY.BAS
' Start-up, the item collection and the data file.  The data file
' holds one item a line: code, name, quantity and price separated
' by semicolons.
'------------------------------------------------------------------
Option Explicit

Declare Function GetPrivateProfileString Lib "Kernel" (ByVal lpApplicationName As String, ByVal lpKeyName As Any, ByVal lpDefault As String, ByVal lpReturnedString As String, ByVal nSize As Integer, ByVal lpFileName As String) As Integer
Declare Function GetPrivateProfileInt Lib "Kernel" (ByVal lpApplicationName As String, ByVal lpKeyName As String, ByVal nDefault As Integer, ByVal lpFileName As String) As Integer
Declare Function WritePrivateProfileString Lib "Kernel" (ByVal lpApplicationName As String, ByVal lpKeyName As Any, ByVal lpString As Any, ByVal lpFileName As String) As Integer
Declare Function SendMessageStr Lib "User" Alias "SendMessage" (ByVal hWnd As Integer, ByVal wMsg As Integer, ByVal wParam As Integer, ByVal lParam As String) As Long
Declare Function lstrcpy Lib "Kernel" Alias "lstrcpy" (ByVal lpString1 As Any, ByVal lpString2 As Any) As Long
Private Declare Function GetTickCount Lib "User" () As Long

Public Const APP_TITLE = "Inventory"
Private Const WM_USER = &H400
Public Const LB_FINDSTRING = (WM_USER + 16)
Private Const FIELD_SEP = ";"

Public Items As New Collection
Public DataPath As String
Public ReorderLevel As Integer

Private mStarted As Long
Private mLastError As String

Sub Main()
    mStarted = GetTickCount()
    DataPath = App.Path & "\INVENTRY.DAT"
    ReorderLevel = GetPrivateProfileInt(APP_TITLE, "ReorderLevel", 5, IniPath())
    If LoadItems(DataPath) < 0 Then
        MsgBox "The stock file " & DataPath & " could not be read.", vbExclamation, APP_TITLE
    End If
    frmMain.Show
End Sub

' Full path of INVENTRY.INI beside the program.
Public Function IniPath() As String
    IniPath = App.Path & "\INVENTRY.INI"
End Function

' Reads the items of sFile into Items.  Returns the number read, or
' -1 when the file could not be read.
Public Function LoadItems(ByVal sFile As String) As Integer
    Dim f As Integer, sLine As String, nCount As Integer
    Dim sCode As String, sName As String, nQty As Integer, cPrice As Currency
    Dim item As CItem

    On Error GoTo LoadError
    f = FreeFile
    Open sFile For Input As #f
    Do While Not EOF(f)
        Line Input #f, sLine
        If SplitRecord(sLine, sCode, sName, nQty, cPrice) Then
            Set item = New CItem
            With item
                .Code = sCode
                .Name = sName
                .Quantity = nQty
                .Price = cPrice
            End With
            Items.Add item, item.Code
            nCount = nCount + 1
        End If
    Loop
    Close #f
    LoadItems = nCount
    Exit Function

LoadError:
    mLastError = Error$
    LoadItems = -1
End Function

' Writes every item to sFile.
Public Sub SaveItems(ByVal sFile As String)
    Dim f As Integer, item As CItem
    f = FreeFile
    Open sFile For Output As #f
    For Each item In Items
        With item
            Print #f, .Code; FIELD_SEP; .Name; FIELD_SEP; .Quantity; FIELD_SEP; .Price
        End With
    Next item
    Close #f
    WritePrivateProfileString APP_TITLE, "LastSaved", Format$(Now, "yyyy-mm-dd hh:nn"), IniPath()
End Sub

' Takes a data file line apart.  False when the line is not a record.
Public Function SplitRecord(ByVal sLine As String, sCode As String, sName As String, nQty As Integer, cPrice As Currency) As Boolean
    Dim sRest As String
    sRest = Trim$(sLine)
    If Len(sRest) = 0 Or Left$(sRest, 1) = "#" Then
        SplitRecord = False
        Exit Function
    End If
    sCode = NextField(sRest)
    sName = NextField(sRest)
    nQty = Val(NextField(sRest))
    cPrice = CCur(Val(NextField(sRest)))
    SplitRecord = ValidateCode(sCode)
End Function

' Returns the text up to the next separator and cuts it from sText.
Private Function NextField(sText As String) As String
    Dim p As Integer
    p = InStr(sText, FIELD_SEP)
    If p = 0 Then
        NextField = Trim$(sText)
        sText = ""
    Else
        NextField = Trim$(Left$(sText, p - 1))
        sText = Mid$(sText, p + 1)
    End If
End Function

' A code is two letters and four digits, e.g. "HW0042".
Public Function ValidateCode(ByVal sCode As String) As Boolean
    Dim i As Integer, c As String
    ValidateCode = False
    If Len(sCode) <> 6 Then Exit Function
    For i = 1 To 6
        c = Mid$(sCode, i, 1)
        Select Case i
            Case 1, 2
                If UCase$(c) < "A" Or UCase$(c) > "Z" Then Exit Function
            Case Else
                If c < "0" Or c > "9" Then Exit Function
        End Select
    Next i
    ValidateCode = True
End Function

' The item with code sCode, or Nothing.
Public Function FindItem(ByVal sCode As String) As CItem
    On Error Resume Next
    Set FindItem = Items(UCase$(sCode))
End Function

' Number of items at or below the reorder level, listed in lst.
Public Function ListReorders(lst As ListBox) As Integer
    Dim item As CItem, nCount As Integer
    lst.Clear
    For Each item In Items
        If item.Quantity <= ReorderLevel Then
            lst.AddItem item.Describe()
            nCount = nCount + 1
        End If
    Next item
    ListReorders = nCount
End Function

' Sorts the codes of all items (insertion sort; the lists are short).
Public Sub SortedCodes(sCodes() As String)
    Dim i As Integer, j As Integer, sKey As String, item As CItem
    ReDim sCodes(1 To Items.Count)
    i = 0
    For Each item In Items
        i = i + 1
        sCodes(i) = item.Code
    Next item
    For i = 2 To Items.Count
        sKey = sCodes(i)
        j = i - 1
        Do While j >= 1
            If sCodes(j) <= sKey Then Exit Do
            sCodes(j + 1) = sCodes(j)
            j = j - 1
        Loop
        sCodes(j + 1) = sKey
    Next i
End Sub

' Total stock value.
Public Function StockValue() As Currency
    Dim item As CItem, cTotal As Currency
    For Each item In Items
        cTotal = cTotal + item.Value
    Next
    StockValue = cTotal
End Function

' Writes the items to the debug window (used while testing).
Private Sub TraceItems()
    Dim item As CItem
    For Each item In Items
        Debug.Print item.Describe()
    Next item
    Debug.Print "Started "; (GetTickCount() - mStarted) \ 1000; " s ago"
End Sub
