Attribute VB_Name = "modLib"
Option Explicit

Public Function LibVersion() As String
    LibVersion = "1.0"
End Function

Public Sub Orphan()
    Debug.Print LibVersion()
End Sub
