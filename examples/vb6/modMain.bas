Attribute VB_Name = "modMain"
Option Explicit

Public Enum ShapeKind
    skNone = -1
    skCircle = 1
    skSquare
    skTriangle
End Enum

Private Type TickInfo
    Count As Long
    Started As Date
End Type

Private Declare Function SetTimer Lib "user32" (ByVal hWnd As Long, ByVal nIDEvent As Long, ByVal uElapse As Long, ByVal lpTimerFunc As Long) As Long
Private Declare Function KillTimer Lib "user32" (ByVal hWnd As Long, ByVal nIDEvent As Long) As Long

Private mTimerId As Long
Private mInfo As TickInfo

Public Function KindName(ByVal Kind As ShapeKind) As String
    Select Case Kind
    Case ShapeKind.skCircle
        KindName = "Circle"
    Case skSquare
        KindName = "Square"
    Case Else
        KindName = "Shape"
    End Select
End Function

Public Sub StartTimer()
    mTimerId = SetTimer(0, 0, 1000, AddressOf TimerProc)
End Sub

Public Sub StopTimer()
    KillTimer 0, mTimerId
End Sub

' Called by Windows, never by the project's own code.
Public Sub TimerProc(ByVal hWnd As Long, ByVal uMsg As Long, ByVal idEvent As Long, ByVal dwTime As Long)
    mInfo.Count = NextCount()
End Sub

Private Static Function NextCount() As Long
    Dim n As Long
    n = n + 1
    NextCount = n
End Function

Public Sub NeverCalled()
    StopTimer
End Sub
